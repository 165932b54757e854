/*
 * Checks the stored form of page tool object records, read and written through a memory device
 * under the global ptm_file_version. write_object and write_old_object build the byte layouts of
 * each version field by field, and reading them back with read_whole shows the reader consumed
 * exactly those bytes. The file also covers damaged and too-deep input, editing children, deep
 * copy, take and clear, text setters, identifier making, and identifier searches and assignment
 * across pages and dialogs. The fixture adds two style sets and two images to the application
 * record, so stored indexes 0 and 1 resolve and larger ones do not.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "memory_device.h"
#include "ptm/ptm_dialog_info.h"
#include "ptm/ptm_object_factory.h"
#include "ptm/ptm_object_info.h"
#include "ptm/ptm_page_info.h"
#include "ptm/ptm_resources.h"
#include "ptm_fixtures.h"
#include "wm/style_set.h"

namespace
{

std::string str(const char* text)
{
    return text != nullptr ? text : "<none>";
}

// The fields of a stored object of versions 8 and later, written by the
// version gates (the children are appended by the caller).
struct OBJECT_FIELDS
{
    INT_U8 excluded = 0;
    INT_U64 type = 0x10;
    const char* action_name = nullptr;
    INT_U32 action = 0;
    INT_U32 user_value = 0;
    const char* creation_name = nullptr;
    INT_U32 creation = 0;
    INT_U16 x = 1, y = 2, width = 3, height = 4;
    const char* text = nullptr;
    const char* name = nullptr;
    // 0xFFFFFFFF is past both lists, so these references read as none. The cell fields' 0xFFFF
    // reads back as -1.
    INT_U32 shared_style = 0xFFFFFFFF;
    INT_U32 app_value = 0;
    const char* hint = nullptr;
    INT_U8 enabled = 1;
    INT_U32 button_click = 2;
    INT_U32 button_word = 0;
    INT_U32 image_click = 2;
    INT_U8 image_visible = 1;
    INT_U32 image = 0xFFFFFFFF;
    INT_U16 row_height = 20, columns = 1;
    const char* widths = nullptr;
    INT_U32 grid_style = 0xFFFFFFFF;
    INT_U16 cell_row = 0xFFFF, cell_column = 0xFFFF;
    INT_U32 child_count = 0;
};

// Each field is written only in the versions whose gate lets it in, in the same order the reader
// takes them. The child count comes last, so a caller appends child records right after it.
void write_object(PTM_BYTES& b, INT_U16 v, const OBJECT_FIELDS& f)
{
    if (v >= 22)
        b.u8(f.excluded);
    if (v >= 27)
        b.u64(f.type);
    else
        b.u32((INT_U32)f.type);
    b.text(f.action_name).u32(f.action).u32(f.user_value).text(f.creation_name).u32(f.creation);
    b.u16(f.x).u16(f.y).u16(f.width).u16(f.height);
    // Versions 11 to 17 carry four more bytes that no check reads, and read_whole only proves they
    // are consumed.
    if (v >= 11 && v <= 17)
        b.u32(0xDEADBEEF);
    b.u8(0).text(f.text);
    if (v >= 26)
        b.text(f.name);
    b.u32(f.shared_style);
    if (v >= 21)
        b.u32(f.app_value);
    b.text(f.hint).u8(f.enabled);
    if (v >= 12)
        b.u8((INT_U8)f.button_click);
    else
        b.u32(f.button_click);
    if (v >= 19)
    {
        // A flag byte says whether the word follows, so a zero word costs one byte.
        b.u8(f.button_word != 0 ? 1 : 0);
        if (f.button_word != 0)
            b.u32(f.button_word);
    }
    if (v >= 12)
        b.u8((INT_U8)f.image_click);
    else
        b.u32(f.image_click);
    b.u8(f.image_visible);
    if (v >= 17)
        b.u32(f.image);
    if (v >= 21)
        b.u16(f.row_height).u16(f.columns).text(f.widths).u32(f.grid_style);
    if (v >= 20)
        b.u16(f.cell_row).u16(f.cell_column);
    b.u32(f.child_count);
}

// The older layout of versions 1 to 7.
struct OLD_OBJECT
{
    // Kind 1 reads as a caption (0x10), 2 as a button (0x2) and 4 as an image (0x8).
    INT_U32 kind = 2;
    const char* text = "Go";
    const char* hint = "Hint";
    INT_U32 flags = 0;
    INT_U16 shading_flags = 0;
    INT_U8 indent = 0;
    std::string image_name = "face";
    INT_U8 enabled = 0;
};

void write_old_object(PTM_BYTES& b, INT_U16 v, const OLD_OBJECT& f)
{
    // After the kind come a shading type of 5, an action value of 11, a user value of 12, a
    // creation value of 13, a byte, and position 7,8 with size 90 by 30. Version 1 has no
    // identifier names.
    b.u32(f.kind).u32(5).u32(11).u32(12).u32(13).u8(1).u16(7).u16(8).u16(90).u16(30);
    if (v >= 2)
        b.text("AID_X").text("CID_Y");
    if (f.kind == 2)
    {
        b.text(f.text);
        if (v == 7)
            b.text(f.hint);
        for (int c = 0; c < 6; c++)
            b.colour(0xFF000010u + (INT_U32)c);
        b.u32(0);
        if (v >= 5)
            b.u32(f.flags);
        else
            b.u16((INT_U16)f.flags);
        b.u16(f.shading_flags).u8(0).u8(f.indent);
        if (v >= 3)
            b.text(f.image_name.c_str());
        if (v >= 4)
            b.u8(f.enabled);
    }
    else if (f.kind != 4)
    {
        b.text(f.text).colour(0xFF000020).colour(0xFF000021).colour(0xFF000022);
        b.u16((INT_U16)f.flags).u16(f.shading_flags);
    }
    // From version 6 every kind but the image stores font 3 and size 10. Before that, font_id
    // reads as 255.
    if (f.kind != 4 && v >= 6)
        b.u8(3).u16(9).u16(10);
    b.u32(0);
}

class PtmObject : public PtmTest
{
protected:
    void SetUp() override
    {
        PtmTest::SetUp();
        // Two entries in each list make index 1 valid and index 2 past the end.
        ASSERT_TRUE(app->add_style_set());
        ASSERT_TRUE(app->add_style_set());
        ASSERT_TRUE(app->add_image());
        ASSERT_TRUE(app->add_image());
    }

    // Reads the bytes as version v; the device is kept for position checks.
    bool read(WM_PTM_OBJECT_INFO* record, const std::vector<INT_U8>& bytes, INT_U16 v, MEMORY_DEVICE** kept = nullptr)
    {
        // The version is a global because get_from_data_device takes none. The device stays in the
        // fixture so position and failure can be checked after the call; each read replaces the
        // last one.
        ptm_file_version = v;
        device = std::make_unique<MEMORY_DEVICE>(bytes);
        const bool ok = record->get_from_data_device(device.get());
        if (kept != nullptr)
            *kept = device.get();
        return ok;
    }

    // Reads the bytes as version v and expects the record to take all of them:
    // the version gates kept the stream in step.
    void read_whole(WM_PTM_OBJECT_INFO* record, const std::vector<INT_U8>& bytes, INT_U16 v)
    {
        MEMORY_DEVICE* used = nullptr;
        ASSERT_TRUE(read(record, bytes, v, &used));
        // A position equal to the size shows that the gates read neither more nor fewer bytes than
        // were written.
        EXPECT_EQ(used->position, bytes.size());
    }

    std::unique_ptr<MEMORY_DEVICE> device;
};

// A record using every field, with two levels of children.
void fill(WM_PTM_OBJECT_INFO* r, WM_PTM_APP_INFO* app)
{
    // Every field is set away from its default: a type above 32 bits, a negative x, a height of
    // -1, an own style, and references to list entries 1 and 0. There are two children, and the
    // second holds a nested child. The nested child keeps button_user_word 0, so the no-word path
    // is also stored.
    r->excluded = 1;
    r->type_flags = 0x123456789ULL;
    make_identifier(&r->action_id_name, "go", "AID_");
    r->action_id = 41;
    r->user_value = 42;
    make_identifier(&r->creation_id_name, "made", "CID_");
    r->creation_id = 43;
    r->x = -5;
    r->y = 6;
    r->width = 70;
    r->height = -1;
    r->create_style();
    r->style->fg_colour = 0xFF112233;
    r->style->set_name("own");
    r->set_text("TEXT_KEY");
    r->name.set("Panel");
    r->shared_style = app->style_sets[1];
    r->app_value = 99;
    r->set_hint("HINT_KEY");
    r->enabled = 0;
    r->button_click_flags = 3;
    r->button_user_word = 0xABCDEF01;
    r->image_click_flags = 1;
    r->image_visible = 0;
    r->image = app->images[1];
    r->row_height = 33;
    r->columns = 3;
    r->set_column_widths("1,2,-40");
    r->grid_style = app->style_sets[0];
    r->cell_row = 4;
    r->cell_column = 2;
    ASSERT_TRUE(r->add_child(0x2, 0));
    ASSERT_TRUE(r->add_child(0x8, 1));
    ASSERT_TRUE(r->children[1].add_child(0x10, 0));
    r->children[1].children[0].set_text("deep");
    r->children[1].children[0].button_user_word = 0;
}

// Texts compare through str, references by pointer, and the style by its colour and name. The path
// label grows with "/i" at each level, so a failure names the child. ASSERT on the count stops the
// loop before it indexes past the shorter array.
void expect_same(const WM_PTM_OBJECT_INFO& a, const WM_PTM_OBJECT_INFO& b, const std::string& where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(a.excluded, b.excluded);
    EXPECT_EQ(a.type_flags, b.type_flags);
    EXPECT_EQ(str(a.action_id_name), str(b.action_id_name));
    EXPECT_EQ(a.action_id, b.action_id);
    EXPECT_EQ(a.user_value, b.user_value);
    EXPECT_EQ(str(a.creation_id_name), str(b.creation_id_name));
    EXPECT_EQ(a.creation_id, b.creation_id);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    ASSERT_EQ(a.style == nullptr, b.style == nullptr);
    if (a.style != nullptr)
    {
        EXPECT_EQ(a.style->fg_colour, b.style->fg_colour);
        EXPECT_EQ(str(a.style->name), str(b.style->name));
    }
    EXPECT_EQ(str(a.text), str(b.text));
    EXPECT_EQ(str(a.name.text), str(b.name.text));
    EXPECT_EQ(a.shared_style, b.shared_style);
    EXPECT_EQ(a.app_value, b.app_value);
    EXPECT_EQ(str(a.hint), str(b.hint));
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.button_click_flags, b.button_click_flags);
    EXPECT_EQ(a.button_user_word, b.button_user_word);
    EXPECT_EQ(a.image_click_flags, b.image_click_flags);
    EXPECT_EQ(a.image_visible, b.image_visible);
    EXPECT_EQ(a.image, b.image);
    EXPECT_EQ(a.row_height, b.row_height);
    EXPECT_EQ(a.columns, b.columns);
    EXPECT_EQ(str(a.column_widths), str(b.column_widths));
    EXPECT_EQ(a.grid_style, b.grid_style);
    EXPECT_EQ(a.cell_row, b.cell_row);
    EXPECT_EQ(a.cell_column, b.cell_column);
    ASSERT_EQ(a.child_count, b.child_count);
    for (INT_S32 i = 0; i < a.child_count; i++)
        expect_same(a.children[i], b.children[i], where + "/" + std::to_string(i));
}

TEST_F(PtmObject, RoundTripKeepsEveryFieldInBothByteOrders)
{
    for (INT_U8 swapped : {0, 1})
    {
        WM_PTM_OBJECT_INFO written;
        fill(&written, app.get());
        MEMORY_DEVICE out({}, swapped);
        ASSERT_TRUE(written.put_to_data_device(&out));
        // The 64-bit mask is one number after the excluded byte.
        const INT_U8 low_first[8] = {0x89, 0x67, 0x45, 0x23, 0x01, 0, 0, 0};
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(out.bytes[1 + (swapped ? 7 - i : i)], low_first[i]) << i;

        WM_PTM_OBJECT_INFO back;
        MEMORY_DEVICE in(out.bytes, swapped);
        ASSERT_TRUE(back.get_from_data_device(&in));
        EXPECT_EQ(in.position, out.bytes.size());
        expect_same(written, back, swapped ? "swapped" : "plain");
        // The read builds its own style object instead of sharing the written one.
        EXPECT_NE(back.style, written.style);
    }
}

TEST_F(PtmObject, ButtonWordIsWrittenOnlyWhenSet)
{
    WM_PTM_OBJECT_INFO with_word, without;
    with_word.button_user_word = 5;
    MEMORY_DEVICE a, b;
    ASSERT_TRUE(with_word.put_to_data_device(&a));
    ASSERT_TRUE(without.put_to_data_device(&b));
    // The 4 bytes are the word itself, since the flag byte is written either way.
    EXPECT_EQ(a.bytes.size(), b.bytes.size() + 4);
}

TEST_F(PtmObject, ReferencesOutsideTheListsWriteAndReadAsNone)
{
    WM_STYLE_SET stray;
    WM_PTM_OBJECT_INFO r;
    // A style that is not in the application's list is written as none.
    r.shared_style = &stray;
    MEMORY_DEVICE out;
    ASSERT_TRUE(r.put_to_data_device(&out));
    WM_PTM_OBJECT_INFO back;
    MEMORY_DEVICE in(out.bytes);
    ASSERT_TRUE(back.get_from_data_device(&in));
    EXPECT_EQ(back.shared_style, nullptr);

    // Stored indexes past the lists read as none and the read succeeds.
    OBJECT_FIELDS f;
    // Only two style sets and two images exist, so 2, 7 and 0x80000000 all fall outside the lists.
    f.shared_style = 2;
    f.image = 7;
    f.grid_style = 0x80000000;
    PTM_BYTES bytes;
    write_object(bytes, 27, f);
    EXPECT_TRUE(read(&back, bytes.bytes, 27));
    EXPECT_EQ(back.shared_style, nullptr);
    EXPECT_EQ(back.image, nullptr);
    EXPECT_EQ(back.grid_style, nullptr);
    f.shared_style = 1;
    f.image = 0;
    PTM_BYTES in_range;
    write_object(in_range, 27, f);
    EXPECT_TRUE(read(&back, in_range.bytes, 27));
    EXPECT_EQ(back.shared_style, app->style_sets[1]);
    EXPECT_EQ(back.image, app->images[0]);
}

// Each row: the version, what differs in the stored fields, what must be read.
TEST_F(PtmObject, VersionGatesOfTheNewerLayout)
{
    struct CASE
    {
        INT_U16 version;
        void (*set)(OBJECT_FIELDS&);
        void (*check)(const WM_PTM_OBJECT_INFO&);
    };
    // Each row writes one version's layout, then checks what the reader fills in or leaves at its
    // default when the field is absent.
    const CASE cases[] = {
        {25, [](OBJECT_FIELDS& f) { f.text = "caption"; },
         [](const WM_PTM_OBJECT_INFO& r) { EXPECT_EQ(str(r.name.text), "caption"); }},
        {26, [](OBJECT_FIELDS& f) { f.text = "caption", f.name = "own name"; },
         [](const WM_PTM_OBJECT_INFO& r) { EXPECT_EQ(str(r.name.text), "own name"); }},
        {12, [](OBJECT_FIELDS& f) { f.button_click = 0, f.image_click = 1; },
         [](const WM_PTM_OBJECT_INFO& r) {
             // From version 12 the click flags are one byte each and are read unchanged.
             EXPECT_EQ(r.button_click_flags, 0);
             EXPECT_EQ(r.image_click_flags, 1);
         }},
        {11, [](OBJECT_FIELDS& f) { f.button_click = 0, f.image_click = 1; },
         [](const WM_PTM_OBJECT_INFO& r) {
             // In version 11's four-byte form, a stored button flag of 0 reads as 1 and an image
             // flag of 1 reads as 2.
             EXPECT_EQ(r.button_click_flags, 1);
             EXPECT_EQ(r.image_click_flags, 2);
         }},
        {11, [](OBJECT_FIELDS& f) { f.button_click = 5, f.image_click = 0; },
         [](const WM_PTM_OBJECT_INFO& r) {
             // A stored button flag of 5 reads as 3, and an image flag of 0 reads as 1.
             EXPECT_EQ(r.button_click_flags, 3);
             EXPECT_EQ(r.image_click_flags, 1);
         }},
        {9, [](OBJECT_FIELDS& f) { f.type = 4; }, [](const WM_PTM_OBJECT_INFO& r) { EXPECT_EQ(r.type_flags, 8u); }},
        {9, [](OBJECT_FIELDS& f) { f.type = 7; },
         [](const WM_PTM_OBJECT_INFO& r) { EXPECT_EQ(r.type_flags, 0x10u); }},
        {12, [](OBJECT_FIELDS& f) { f.type = 2; }, [](const WM_PTM_OBJECT_INFO& r) { EXPECT_EQ(r.type_flags, 2u); }},
        {13, [](OBJECT_FIELDS& f) { f.type = 0x1000; },
         [](const WM_PTM_OBJECT_INFO& r) { EXPECT_EQ(r.type_flags, 0x1000u); }},
        {18, [](OBJECT_FIELDS& f) { f.button_word = 9; },
         [](const WM_PTM_OBJECT_INFO& r) { EXPECT_EQ(r.button_user_word, 0u); }},
        {19, [](OBJECT_FIELDS& f) { f.button_word = 9; },
         [](const WM_PTM_OBJECT_INFO& r) { EXPECT_EQ(r.button_user_word, 9u); }},
        {16, [](OBJECT_FIELDS& f) { f.image = 0; }, [](const WM_PTM_OBJECT_INFO& r) { EXPECT_EQ(r.image, nullptr); }},
        {19, [](OBJECT_FIELDS& f) { f.cell_row = 3; }, [](const WM_PTM_OBJECT_INFO& r) { EXPECT_EQ(r.cell_row, -1); }},
        {20, [](OBJECT_FIELDS& f) { f.cell_row = 3, f.cell_column = 0xFFFE; },
         [](const WM_PTM_OBJECT_INFO& r) {
             // The cell fields are signed 16-bit, so 0xFFFE reads as -2.
             EXPECT_EQ(r.cell_row, 3);
             EXPECT_EQ(r.cell_column, -2);
         }},
        {20, [](OBJECT_FIELDS& f) { f.row_height = 5, f.app_value = 8; },
         [](const WM_PTM_OBJECT_INFO& r) {
             // Before version 21 neither the grid fields nor the app value are stored, so row
             // height stays 20 and the app value stays 0.
             EXPECT_EQ(r.row_height, 20);
             EXPECT_EQ(r.app_value, 0u);
         }},
        {21, [](OBJECT_FIELDS& f) { f.row_height = 5, f.columns = 2, f.widths = "1,2", f.grid_style = 0, f.app_value = 8; },
         [](const WM_PTM_OBJECT_INFO& r) {
             EXPECT_EQ(r.row_height, 5);
             EXPECT_EQ(r.columns, 2);
             EXPECT_EQ(str(r.column_widths), "1,2");
             EXPECT_NE(r.grid_style, nullptr);
             EXPECT_EQ(r.app_value, 8u);
         }},
        {21, [](OBJECT_FIELDS& f) { f.excluded = 1; },
         [](const WM_PTM_OBJECT_INFO& r) { EXPECT_EQ(r.excluded, 0); }},
        {22, [](OBJECT_FIELDS& f) { f.excluded = 1; },
         [](const WM_PTM_OBJECT_INFO& r) { EXPECT_EQ(r.excluded, 1); }},
        {26, [](OBJECT_FIELDS& f) { f.type = 0x20000000; },
         [](const WM_PTM_OBJECT_INFO& r) { EXPECT_EQ(r.type_flags, 0x20000000u); }},
        {8, [](OBJECT_FIELDS& f) { f.action_name = "AID_A", f.action = 6, f.x = 0xFFF0; },
         [](const WM_PTM_OBJECT_INFO& r) {
             EXPECT_EQ(str(r.action_id_name), "AID_A");
             EXPECT_EQ(r.action_id, 6u);
             // The unsigned 0xFFF0 written for x reads back as -16.
             EXPECT_EQ(r.x, -16);
         }},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.version);
        OBJECT_FIELDS f;
        c.set(f);
        PTM_BYTES bytes;
        write_object(bytes, c.version, f);
        WM_PTM_OBJECT_INFO r;
        // A failed or short read stops the row before its check runs.
        ASSERT_NO_FATAL_FAILURE(read_whole(&r, bytes.bytes, c.version));
        c.check(r);
    }
}

TEST_F(PtmObject, OldLayoutButtonsAndCaptions)
{
    struct CASE
    {
        INT_U16 version;
        OLD_OBJECT fields;
        void (*check)(const WM_PTM_OBJECT_INFO&);
    };
    OLD_OBJECT caption;
    caption.kind = 1;
    caption.flags = 0x0003;
    OLD_OBJECT button_flags;
    button_flags.flags = 0x1 | 0x10 | 0x200 | 0x800000;
    button_flags.shading_flags = 0x8000;
    button_flags.indent = 1;
    OLD_OBJECT long_name;
    long_name.image_name = std::string(300, 'n');
    OLD_OBJECT image;
    image.kind = 4;
    const CASE cases[] = {
        {5, caption,
         [](const WM_PTM_OBJECT_INFO& r) {
             EXPECT_EQ(r.type_flags, 0x10u);
             ASSERT_NE(r.style, nullptr);
             // Stored flags 0x0003 on a version 5 caption read as ssf 0x7, with no extended flags.
             EXPECT_EQ(r.style->ssf, 0x7u);
             EXPECT_EQ(r.style->ssef, 0u);
             EXPECT_EQ(r.style->font_id, 255);
         }},
        {6, caption,
         [](const WM_PTM_OBJECT_INFO& r) {
             EXPECT_EQ(r.style->font_id, 3);
             EXPECT_EQ(r.style->font_y_sz, 10);
             EXPECT_EQ(str(r.text), "Go");
             EXPECT_EQ(str(r.name.text), "Go");
         }},
        {2, OLD_OBJECT{},
         [](const WM_PTM_OBJECT_INFO& r) {
             EXPECT_EQ(r.type_flags, 0x2u);
             EXPECT_EQ(str(r.action_id_name), "AID_X");
             EXPECT_EQ(r.style->image_filename, nullptr);
             EXPECT_EQ(r.enabled, 1);
             EXPECT_EQ(r.style->font_id, 255);
         }},
        {1, OLD_OBJECT{},
         [](const WM_PTM_OBJECT_INFO& r) {
             EXPECT_EQ(r.action_id_name, nullptr);
             EXPECT_EQ(r.creation_id_name, nullptr);
             EXPECT_EQ(r.action_id, 11u);
             EXPECT_EQ(r.user_value, 12u);
             EXPECT_EQ(r.creation_id, 13u);
             // The second stored word is the shading type; the next three are the action value,
             // user value and creation value.
             EXPECT_EQ(r.style->shading_type, 5u);
             EXPECT_EQ(r.width, 90);
         }},
        {4, OLD_OBJECT{},
         [](const WM_PTM_OBJECT_INFO& r) {
             EXPECT_EQ(str(r.style->image_filename), "face");
             EXPECT_EQ(r.enabled, 0);
             EXPECT_EQ(r.hint, nullptr);
         }},
        {7, OLD_OBJECT{},
         [](const WM_PTM_OBJECT_INFO& r) {
             EXPECT_EQ(str(r.hint), "Hint");
             EXPECT_EQ(r.style->bg_colour, 0xFF000010u);
             // The first of the six colours becomes the background and the sixth becomes the
             // highlight text colour.
             EXPECT_EQ(r.style->highlight_text_colour, 0xFF000015u);
         }},
        {7, button_flags,
         [](const WM_PTM_OBJECT_INFO& r) {
             // The four stored bits and the shading bit 0x8000 map into four SSF flags and two
             // SSEF flags.
             EXPECT_EQ(r.style->ssf, (INT_U32)(SSF_LEFT_JUSTIFY_TEXT | SSF_DRAW_BORDER | SSF_INDENT_BORDER |
                                               SSF_DONT_RESIZE_IMAGE));
             EXPECT_EQ(r.style->ssef, (INT_U32)(SSEF_INDENT_WHEN_ACTIVE | SSEF_LEFT_ARROW));
         }},
        {3, long_name,
         [](const WM_PTM_OBJECT_INFO& r) {
             // A 300-character image name keeps only its first 255 characters, and an image path
             // is filled in.
             EXPECT_EQ(str(r.style->image_filename), std::string(255, 'n'));
             EXPECT_NE(r.style->image_path[0], '\0');
         }},
        {6, image,
         [](const WM_PTM_OBJECT_INFO& r) {
             EXPECT_EQ(r.type_flags, 0x8u);
             EXPECT_EQ(r.text, nullptr);
         }},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.version);
        PTM_BYTES bytes;
        write_old_object(bytes, c.version, c.fields);
        WM_PTM_OBJECT_INFO r;
        ASSERT_NO_FATAL_FAILURE(read_whole(&r, bytes.bytes, c.version));
        c.check(r);
    }
}

TEST_F(PtmObject, DamagedFormsFailCleanly)
{
    WM_PTM_OBJECT_INFO written;
    fill(&written, app.get());
    MEMORY_DEVICE out;
    ASSERT_TRUE(written.put_to_data_device(&out));
    // Every prefix shorter than the whole form must fail and leave the device's failure flag at 1.
    for (size_t cut = 0; cut < out.bytes.size(); cut++)
    {
        WM_PTM_OBJECT_INFO r;
        std::vector<INT_U8> part(out.bytes.begin(), out.bytes.begin() + (long)cut);
        EXPECT_FALSE(read(&r, part, 27)) << cut;
        EXPECT_EQ(device->failure, 1) << cut;
    }

    struct CASE
    {
        const char* what;
        void (*set)(OBJECT_FIELDS&);
    };
    // Counts that no following bytes can back must fail without leaving any children.
    const CASE cases[] = {
        {"child count 2^32-1", [](OBJECT_FIELDS& f) { f.child_count = 0xFFFFFFFF; }},
        {"child count 2^31", [](OBJECT_FIELDS& f) { f.child_count = 0x80000000; }},
        {"child count beyond the bytes", [](OBJECT_FIELDS& f) { f.child_count = 1000000; }},
    };
    for (const CASE& c : cases)
    {
        OBJECT_FIELDS f;
        c.set(f);
        PTM_BYTES bytes;
        write_object(bytes, 27, f);
        WM_PTM_OBJECT_INFO r;
        EXPECT_FALSE(read(&r, bytes.bytes, 27)) << c.what;
        EXPECT_EQ(r.child_count, 0) << c.what;
    }
    // A text length no device holds.
    PTM_BYTES long_text;
    // After the excluded byte and the 64-bit type, the action name claims a length of 0xFFFFFFFF
    // with only four bytes behind it.
    long_text.u8(0).u64(0x10).u32(0xFFFFFFFF).u32(0);
    WM_PTM_OBJECT_INFO r;
    EXPECT_FALSE(read(&r, long_text.bytes, 27));
    EXPECT_EQ(r.action_id_name, nullptr);
}

TEST_F(PtmObject, ChildrenNestAtMostSixtyFourDeep)
{
    for (int depth : {64, 65})
    {
        // Each level is one record with one child; the innermost has none.
        PTM_BYTES bytes;
        // Each level's child count of 1 means the next record written counts as its child.
        for (int level = 1; level <= depth; level++)
        {
            OBJECT_FIELDS f;
            f.child_count = level < depth ? 1 : 0;
            write_object(bytes, 27, f);
        }
        WM_PTM_OBJECT_INFO r;
        // Exactly 64 levels read; a 65th makes the read fail.
        EXPECT_EQ(read(&r, bytes.bytes, 27), depth == 64) << depth;
    }
}

TEST_F(PtmObject, ChildrenAreAddedNamedAndRemoved)
{
    WM_PTM_OBJECT_INFO r;
    for (int i = 0; i < 3; i++)
    {
        ASSERT_TRUE(r.add_child(0x10 + (INT_U32)i, (INT_U32)i));
        r.children[i].set_text(std::to_string(i).c_str());
    }
    EXPECT_EQ(str(r.children[2].name.text), "Object 3");
    // The type given as 0x12 is stored with bit 0x200000000 beside it, and the child is named
    // "Object 3".
    EXPECT_EQ(r.children[2].type_flags, 0x200000012ULL);
    EXPECT_EQ(str(r.children[0].text), "0");   // moved, not lost
    // Indexes past the end and negative ones are refused, and the count is left as it was.
    EXPECT_FALSE(r.remove_child(5));
    EXPECT_FALSE(r.remove_child(-1));
    EXPECT_EQ(r.child_count, 3);
    // Removing index 1 moves the later child down into its slot.
    ASSERT_TRUE(r.remove_child(1));
    ASSERT_EQ(r.child_count, 2);
    EXPECT_EQ(str(r.children[0].text), "0");
    EXPECT_EQ(str(r.children[1].text), "2");
    ASSERT_TRUE(r.remove_child(0));
    ASSERT_TRUE(r.remove_child(0));
    EXPECT_EQ(r.child_count, 0);
    EXPECT_FALSE(r.remove_child(0));
}

TEST_F(PtmObject, CopyIsDeepAndTakeLeavesTheSourceCleared)
{
    auto* source = new WM_PTM_OBJECT_INFO;
    fill(source, app.get());
    WM_PTM_OBJECT_INFO copy;
    copy.copy_from(source);
    expect_same(*source, copy, "copy");
    // Distinct pointers show the copy owns its style, text and children, and it still reads
    // correctly after the source is deleted.
    EXPECT_NE(copy.style, source->style);
    EXPECT_NE(copy.text, source->text);
    EXPECT_NE(copy.children, source->children);
    delete source;   // the copy keeps working after the source is gone
    EXPECT_EQ(copy.style->fg_colour, 0xFF112233u);
    EXPECT_EQ(str(copy.children[1].children[0].text), "deep");

    WM_PTM_OBJECT_INFO taken;
    WM_STYLE_SET* style = copy.style;
    taken.take_from(&copy);
    // take_from moves the style pointer itself. The source is left with no style, no children, an
    // empty name and width -1.
    EXPECT_EQ(taken.style, style);
    EXPECT_EQ(str(taken.name.text), "Panel");
    EXPECT_EQ(copy.style, nullptr);
    EXPECT_EQ(copy.children, nullptr);
    EXPECT_EQ(copy.child_count, 0);
    EXPECT_EQ(copy.width, -1);
    EXPECT_TRUE(copy.name.text == nullptr || copy.name.text[0] == '\0');

    // clear keeps the name only.
    taken.clear();
    EXPECT_EQ(str(taken.name.text), "Panel");
    EXPECT_EQ(taken.text, nullptr);
    EXPECT_EQ(taken.row_height, 20);
}

TEST_F(PtmObject, TextSettersCopyAndIgnoreEqualTexts)
{
    WM_PTM_OBJECT_INFO r;
    r.set_text("one");
    char* first = r.text;
    r.set_text("one");
    // An equal text keeps the same buffer, and passing the record's own text pointer keeps "one"
    // intact.
    EXPECT_EQ(r.text, first);
    r.set_text(r.text);
    EXPECT_EQ(str(r.text), "one");
    r.set_text(nullptr);
    EXPECT_EQ(r.text, nullptr);
}

TEST(PtmIdentifier, MakeIdentifier)
{
    struct CASE
    {
        const char* text;
        const char* prefix;
        const char* made;
    };
    // Letters are upper-cased, and any other character, a byte above 127 included, becomes an
    // underscore. A leading prefix in the text is not doubled, whatever its case, but "aid" with
    // no underscore and a different prefix such as "cid_" stay as text. An empty text gives the
    // bare prefix.
    const CASE cases[] = {
        {"ok!", "CID_", "CID_OK_"},       {"", "AID_", "AID_"},         {"Save file", "AID_", "AID_SAVE_FILE"},
        {"aid_save", "AID_", "AID_SAVE"}, {"aid", "AID_", "AID_AID"},   {"x\xe9y", "AID_", "AID_X_Y"},
        {"cid_9z", "AID_", "AID_CID_9Z"}, {"AID_", "AID_", "AID_"},
    };
    for (const CASE& c : cases)
    {
        char* made = nullptr;
        make_identifier(&made, c.text, c.prefix);
        EXPECT_EQ(str(made), c.made) << c.text;
        // The identifier is allocated with new[], so the caller frees it with delete[].
        delete[] made;
    }
}

// A page with objects carrying identifiers, and searches over them.
class PtmIdentifiers : public PtmTest
{
protected:
    // Names are made only when a text is given, but both values are always set.
    static void name(WM_PTM_OBJECT_INFO* r, const char* action, INT_U32 action_value, const char* creation = nullptr,
                     INT_U32 creation_value = 0)
    {
        if (action != nullptr)
            make_identifier(&r->action_id_name, action, "AID_");
        r->action_id = action_value;
        if (creation != nullptr)
            make_identifier(&r->creation_id_name, creation, "CID_");
        r->creation_id = creation_value;
    }
};

TEST_F(PtmIdentifiers, SearchesWalkTheTreeAndHonourTheSkip)
{
    WM_PTM_OBJECT_INFO root;
    ASSERT_TRUE(root.add_child(0x10, 0));
    ASSERT_TRUE(root.add_child(0x10, 0));
    ASSERT_TRUE(root.children[1].add_child(0x10, 0));
    name(&root, "root", 1);
    name(&root.children[0], "zero", 0, "made", 5);
    name(&root.children[1], "one", 2);
    name(&root.children[1].children[0], "deep", 3);

    EXPECT_EQ(root.find_identifier("AID_ROOT", nullptr), 1u);
    // Skipping the root removes its own match; passing no skip includes it.
    EXPECT_EQ(root.find_identifier("AID_ROOT", &root), 0u);
    EXPECT_EQ(root.find_identifier_below("AID_DEEP", nullptr), 3u);
    // Skipping a record leaves its children searchable, so "deep" under the skipped child is still
    // found.
    EXPECT_EQ(root.find_identifier_below("AID_DEEP", &root.children[1]), 3u);      // the skipped one's children count
    EXPECT_EQ(root.find_identifier_below("AID_ONE", &root.children[1]), 0u);
    // A value of 0 counts as not found even though the name exists.
    EXPECT_EQ(root.find_identifier_below("AID_ZERO", nullptr), 0u);               // a 0 value is no match
    EXPECT_EQ(root.find_identifier_below("CID_MADE", nullptr), 5u);
    EXPECT_EQ(root.find_identifier_below(nullptr, nullptr), 0u);

    // A value is looked up through both action and creation names, and unknown or skipped values
    // give null.
    EXPECT_EQ(str(root.find_identifier_name(3, nullptr)), "AID_DEEP");
    EXPECT_EQ(str(root.find_identifier_name(5, nullptr)), "CID_MADE");
    EXPECT_EQ(str(root.find_identifier_name(1, nullptr)), "AID_ROOT");
    EXPECT_EQ(root.find_identifier_name(9, nullptr), nullptr);
    EXPECT_EQ(root.find_identifier_name(2, &root.children[1]), nullptr);
}

TEST_F(PtmIdentifiers, PageAssignmentNamesAndNumbers)
{
    WM_PTM_PAGE_INFO page;
    ASSERT_TRUE(page.add_object(0x2, 0));
    ASSERT_TRUE(page.add_object(0x2, 0));
    page.objects[1].assign_page_identifiers("ok", "ok", &page);
    EXPECT_EQ(str(page.objects[1].action_id_name), "AID_OK");
    EXPECT_EQ(str(page.objects[1].creation_id_name), "CID_OK");
    // On an empty page the next unused values are 1 for the action and 2 for the creation.
    EXPECT_EQ(page.objects[1].action_id, 1u);
    EXPECT_EQ(page.objects[1].creation_id, 2u);

    // Another record already carries the action name with 7.
    WM_PTM_PAGE_INFO other;
    ASSERT_TRUE(other.add_object(0x2, 0));
    ASSERT_TRUE(other.add_object(0x2, 0));
    name(&other.objects[0], "ok", 7);
    other.objects[1].assign_page_identifiers("ok", "ok", &other);
    // An action name already on the page reuses its value 7, and the new creation name takes the
    // first free value, 1.
    EXPECT_EQ(other.objects[1].action_id, 7u);
    EXPECT_EQ(other.objects[1].creation_id, 1u);

    // Values in use elsewhere are skipped; this record's own do not count.
    WM_PTM_PAGE_INFO busy;
    ASSERT_TRUE(busy.add_object(0x2, 0));
    ASSERT_TRUE(busy.add_object(0x2, 0));
    ASSERT_TRUE(busy.objects[0].add_child(0x10, 0));
    name(&busy.objects[0], "a", 1);
    name(&busy.objects[0].children[0], "b", 3, "c", 2);
    name(&busy.objects[1], "mine", 4);
    busy.objects[1].assign_page_identifiers("new", "", &busy);
    // Values 1, 2 and 3 are used by other records, and this record's own 4 does not count, so 4 is
    // free. An empty creation text gives no name and value 0.
    EXPECT_EQ(busy.objects[1].action_id, 4u);
    EXPECT_EQ(busy.objects[1].creation_id_name, nullptr);
    EXPECT_EQ(busy.objects[1].creation_id, 0u);
}

TEST_F(PtmIdentifiers, DialogAssignmentLooksThroughEveryDialog)
{
    WM_PTM_DIALOG_INFO first, second;
    ASSERT_TRUE(first.add_object(0x2));
    ASSERT_TRUE(second.add_object(0x2));
    ASSERT_TRUE(second.add_object(0x2));
    name(&first.objects[0], "two", 2);
    name(&second.objects[0], "one", 1);
    WM_PTM_DIALOG_INFO* dialogs[] = {&first, &second};
    second.objects[1].assign_identifiers("fresh", nullptr, dialogs, 2);
    EXPECT_EQ(str(second.objects[1].action_id_name), "AID_FRESH");
    // Values 2 and 1 are in use across the two dialogs, so the fresh action takes 3.
    EXPECT_EQ(second.objects[1].action_id, 3u);
    // A name found in an earlier dialog takes that dialog's value.
    second.objects[1].assign_identifiers("two", "two", dialogs, 2);
    EXPECT_EQ(second.objects[1].action_id, 2u);
    // "two" is found in the first dialog and keeps its value 2. The new creation name gets 3,
    // because this record's own value does not count as used.
    EXPECT_EQ(second.objects[1].creation_id, 3u);
}

}   // namespace
