#pragma once
// Shared helpers of the page tool manager tests: a fresh application record per
// test, a byte writer for hand-made stored forms, and whole files of older
// versions written by the version gates.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/folder.h"
#include "core/marn_string.h"
#include "core/parameter.h"
#include "default_styles.h"
#include "memory_device.h"
#include "ptm/ptm_app_info.h"
#include "ptm/ptm_stream.h"
#include "test_support.h"
#include "wm/style_set.h"

// Stored numbers in either byte order, texts and raw bytes.
class PTM_BYTES
{
public:
    explicit PTM_BYTES(bool swapped = false) : swapped(swapped) {}
    PTM_BYTES& u8(INT_U8 value) { return raw(&value, 1); }
    PTM_BYTES& u16(INT_U16 value) { return number(value); }
    PTM_BYTES& u32(INT_U32 value) { return number(value); }
    PTM_BYTES& u64(INT_U64 value) { return number(value); }
    // AARRGGBB in the file from a colour word.
    PTM_BYTES& colour(INT_U32 word)
    {
        return u32((word & 0xFF00FF00u) | ((word & 0xFFu) << 16) | ((word >> 16) & 0xFFu));
    }
    PTM_BYTES& text(const char* value)
    {
        const INT_U32 length = value ? static_cast<INT_U32>(strlen(value)) : 0;
        u32(length);
        return raw(value, length);
    }
    PTM_BYTES& fixed(const char* value, size_t size)
    {
        std::vector<INT_U8> field(size, 0);
        memcpy(field.data(), value, std::min(strlen(value), size - 1));
        return raw(field.data(), size);
    }
    PTM_BYTES& raw(const void* data, size_t size)
    {
        const INT_U8* at = static_cast<const INT_U8*>(data);
        bytes.insert(bytes.end(), at, at + size);
        return *this;
    }
    // A record written by its own writer into these bytes.
    template <class RECORD> PTM_BYTES& record(RECORD& item)
    {
        MEMORY_DEVICE device({}, swapped ? 1 : 0);
        EXPECT_TRUE(item.put_to_data_device(&device));
        return raw(device.bytes.data(), device.bytes.size());
    }

    std::vector<INT_U8> bytes;

private:
    template <class T> PTM_BYTES& number(T value)
    {
        INT_U8 at[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            at[swapped ? sizeof(T) - 1 - i : i] = static_cast<INT_U8>(value >> (8 * i));
        return raw(at, sizeof(T));
    }
    bool swapped;
};

// The page tool manager state every test starts from: its own application
// record (the singleton) in a temporary tree with the seams pointed into it,
// resource files not opened unless a test asks for them. Fixtures built on
// other test bases hold it beside theirs and call open_records and
// close_records from their SetUp and TearDown.
class PTM_RECORDS_STATE
{
protected:
    void open_records()
    {
        scope = std::make_unique<SEAM_SCOPE>(tree);
        ptm_load_files = 0;
        ptm_file_version = PTM_FILE_VERSION;
        app = std::make_unique<WM_PTM_APP_INFO>();
    }
    void close_records()
    {
        app.reset();
        ptm_load_files = 1;
        ptm_file_version = PTM_FILE_VERSION;
        style_image_load_flags = 1;   // a load sets it for the rest of the run
        restore_default_styles();     // applying the records fills the global default styles
        scope.reset();
    }
    FOLDER folder() const
    {
        FOLDER result;
        snprintf(result.path, sizeof result.path, "%s", tree.path().c_str());
        return result;
    }
    // The bytes as a file (byte-order byte first) in the tree.
    void write_ptm_file(const std::string& name, const std::vector<INT_U8>& bytes, INT_U8 order = 0) const
    {
        std::string content(1, static_cast<char>(order));
        content.append(bytes.begin(), bytes.end());
        tree.write_file(name, content);
    }

    TEMP_TREE tree;
    std::unique_ptr<SEAM_SCOPE> scope;
    std::unique_ptr<WM_PTM_APP_INFO> app;
};

class PtmTest : public ::testing::Test, protected PTM_RECORDS_STATE
{
protected:
    void SetUp() override { open_records(); }
    void TearDown() override { close_records(); }
};

// Values the old-version fixture stores, so tests can check what was read.
struct PTM_OLD_VALUES
{
    static constexpr INT_U16 width = 640;
    static constexpr INT_U16 height = 480;
    static constexpr INT_U32 transition = 900;
    static constexpr INT_U32 app_value = 33;
    static constexpr INT_U16 setting = 123;
    static constexpr INT_U32 frame_style = 4;
    static constexpr INT_U32 old_frame_style = 7;
    static constexpr INT_U32 popup_mode = 5;
    static constexpr INT_U32 page_id = 255;
};

// A whole application record (after the version and cache flag) of version v
// holding one of each record, written field by field by the version gates.
// With page_image set, the page of a file before version 17 names that image file.
inline std::vector<INT_U8> ptm_old_record(INT_U16 v, const char* page_image = "back.png", bool swapped = false)
{
    PTM_BYTES b(swapped);
    b.text("Old").u16(PTM_OLD_VALUES::width).u16(PTM_OLD_VALUES::height).u8(1).u8(1).u32(PTM_OLD_VALUES::transition);
    if (v >= 17)
        b.u32(PTM_OLD_VALUES::app_value);
    b.colour(0xFF102030).colour(0xFF405060).colour(0xFF708090);

    auto area = [&]() {
        b.u32(1).text("Main").u16(10).u16(20).u16(300).u16(200).u32(7);
        b.u32(1).u32(PTM_OLD_VALUES::page_id).text("Start");
        if (v < 17) {
            b.text(page_image);
        } else {
            b.u32(0).u32(0);   // image 0, app_value 0
            if (v >= 26)
                b.text("second");
        }
        b.u32(0);   // no objects
        if (v >= 8 && v <= 17)
            b.u8(0xEE).u8(0xEE);
    };

    if (v >= 8) {
        b.u8(1);
        if (v >= 23)
            b.u8(0).u8(2);
        b.u16(PTM_OLD_VALUES::setting).u32(PTM_OLD_VALUES::frame_style).colour(0xFF111111).colour(0xFF222222);
        if (v <= 17)
            b.u8(9).u8(9);
        b.u32(PTM_OLD_VALUES::popup_mode);
        for (int i = 0; i < 2; ++i) {
            if (v >= 25)
                b.u16(0x33).u32(11).u32(22).u8(44);
            else
                b.u8(1).u8(0).u8(1).u8(0);
        }
        WM_STYLE_SET style;
        style.set_name("button");
        b.record(style);
        if (v >= 25)
            b.u16(0x44).u32(55).u32(66).u8(77);
        for (int i = 0; i < 3; ++i)
            b.record(style);
        b.u8(0);   // live drag
        if (v >= 25)
            b.u8(0);   // draggable
        b.u8(0);       // grey
        if (v >= 18)
            b.u8(1);   // darken
    } else {
        for (int i = 0; i < 8; ++i)
            b.colour(0xFF000000u | static_cast<INT_U32>(i + 1));
        b.u8(0);
    }
    if (v <= 8)
        area();
    if (v < 8) {
        if (v >= 1)
            b.u32(PTM_OLD_VALUES::old_frame_style);
        return b.bytes;
    }

    WM_STYLE_SET named;
    named.set_name("Panel");
    b.u32(1).record(named);

    auto resource_folder = [&](const char* path) {
        if (v >= 16) {
            b.fixed(path, FOLDER_PATH_SIZE);
        } else if (v >= 10) {
            // A folder record: marker 1 (absolute) and the path of a folder
            // that exists (the test data).
            b.u8(1).fixed(MARN_TEST_DATA, FOLDER_PATH_SIZE);
        }
    };
    b.u32(1).text("Sans").text("sans.ttf");
    resource_folder("$DATA/other_fonts");
    if (v >= 14)
        b.u8(200);
    b.u32(1).text("Red").colour(0xFFFF0000);
    b.u32(1).text("Stored").text("stored.png");
    resource_folder("$DATA/other_images");
    b.u32(1).text("Answer");
    if (v >= 17) {
        PARAMETER value("forty-two");
        b.record(value);
    } else {
        b.u32(42);
    }
    if (v >= 24)
        b.u32(1).text("Ask").text("Question").u16(0xFFFF).u16(40).u16(220).u16(120).u32(0);
    if (v >= 9)
        area();
    return b.bytes;
}

// A whole file body of version v: the version, the cache flag from 15 on, the record.
inline std::vector<INT_U8> ptm_old_file(INT_U16 v, const char* page_image = "back.png", bool swapped = false)
{
    PTM_BYTES b(swapped);
    b.u16(v);
    if (v >= 15)
        b.u8(0);
    std::vector<INT_U8> record = ptm_old_record(v, page_image, swapped);
    b.raw(record.data(), record.size());
    return b.bytes;
}
