// Image files whose headers claim more than their bytes carry: tiny damaged
// files (tests/data/image_bombs, made by its make_fixtures.py) must fail
// cleanly without allocating for the claimed size, while short files within
// what their bytes can carry still load.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/folder.h"
#include "graphics/image.h"
#include "graphics/image_file.h"
#include "memory_device.h"
#include "peak_memory.h"
#include "platform/linux/file_system.h"
#include "test_support.h"

namespace
{

const std::string BOMBS = std::string(MARN_TEST_DATA) + "/image_bombs";

std::vector<INT_U8> fixture_bytes(const char* name)
{
    const std::string text = read_whole_file(BOMBS + "/" + name);
    return std::vector<INT_U8>(text.begin(), text.end());
}

void put_u16_be(std::vector<INT_U8>& out, int value)
{
    out.push_back((INT_U8)(value >> 8));
    out.push_back((INT_U8)value);
}

void put_segment(std::vector<INT_U8>& out, INT_U8 marker, const std::vector<INT_U8>& body)
{
    out.push_back(0xFF);
    out.push_back(marker);
    put_u16_be(out, (int)body.size() + 2);
    out.insert(out.end(), body.begin(), body.end());
}

// A progressive JPEG of three full-resolution components claiming
// width x height, with `data` zero bytes of its first DC scan (each zero bit
// codes a difference of 0) before the end marker.
std::vector<INT_U8> progressive_jpeg(int width, int height, size_t data)
{
    std::vector<INT_U8> out = {0xFF, 0xD8};
    std::vector<INT_U8> table(65, 1);
    table[0] = 0;
    put_segment(out, 0xDB, table);
    std::vector<INT_U8> frame = {8};
    put_u16_be(frame, height);
    put_u16_be(frame, width);
    frame.insert(frame.end(), {3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
    put_segment(out, 0xC2, frame);
    std::vector<INT_U8> huffman = {0x00, 1};
    huffman.resize(17, 0);
    huffman.push_back(0);
    put_segment(out, 0xC4, huffman);
    put_segment(out, 0xDA, {3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 0, 0});
    out.resize(out.size() + data, 0);
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

TEST(ImageFileLimits, PeakMeterSeesABlockFreedAgain)
{
    const PEAK_RUN run = run_measuring_peak([] {
        void* volatile block = malloc(64 << 20);
        const bool got = block != nullptr;
        free(block);
        return got;
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.result);
    EXPECT_GE(run.growth_bytes, 64LL << 20);
}

TEST(ImageFileLimits, TinyFilesClaimingHugeImagesFailWithoutAllocatingForThem)
{
    FOLDER folder;
    ASSERT_TRUE(folder_set_if_directory(&folder, BOMBS.c_str())) << BOMBS;
    const std::vector<INT_U8> progressive = fixture_bytes("progressive_8000.jpg");
    const std::vector<INT_U8> pcx = fixture_bytes("window_8000.pcx");
    ASSERT_LT(progressive.size(), 1024u);
    ASSERT_EQ(pcx.size(), 899u);
    struct CASE
    {
        const char* what;
        std::function<bool(IMAGE&)> load;
    } cases[] = {
        {"progressive JPEG file", [&](IMAGE& i) { return i.load_jpeg(folder, "progressive_8000.jpg", -1, -1); }},
        {"progressive JPEG in memory",
         [&](IMAGE& i) { return i.load_jpeg_memory(progressive.data(), (INT_S32)progressive.size(), -1, -1); }},
        {"progressive JPEG fitted to 16 x 16",
         [&](IMAGE& i) { return i.load_jpeg_memory(progressive.data(), (INT_S32)progressive.size(), 16, 16); }},
        {"baseline JPEG file", [&](IMAGE& i) { return i.load_jpeg(folder, "baseline_8000.jpg", -1, -1); }},
        {"JPEG by name", [&](IMAGE& i) { return load_image(&i, folder, "progressive_8000.jpg", -1, -1); }},
        {"PCX file", [&](IMAGE& i) { return i.load_pcx(folder, "window_8000.pcx"); }},
        {"PCX on a device",
         [&](IMAGE& i) {
             MEMORY_DEVICE device(pcx);
             return i.load_pcx_data(&device);
         }},
        {"PCX by name without extension", [&](IMAGE& i) { return load_image(&i, folder, "window_8000", -1, -1); }},
        {"PNG file", [&](IMAGE& i) { return i.load_png(folder, "rows_8000.png"); }},
        {"PNG by name without extension", [&](IMAGE& i) { return load_image(&i, folder, "rows_8000", -1, -1); }},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        const PEAK_RUN run = run_measuring_peak([&] {
            IMAGE image;
            const bool loaded = c.load(image);
            return loaded || image.pixels != nullptr;
        });
        EXPECT_EQ(run.status, 0);
        EXPECT_FALSE(run.result);
        EXPECT_GE(run.growth_bytes, 0);
        EXPECT_LT(run.growth_bytes, SMALL_GROWTH_BYTES);
    }
}

// A text chunk of a small PNG claiming 754 MB: libpng read ancillary chunks
// whole at the length they claim, so the load asked for that much memory.
TEST(ImageFileLimits, PngChunkClaimingAHugeLengthIsNotAllocated)
{
    TEMP_TREE tree;
    auto chunk = [](std::string* out, const char* kind, const std::string& data, uint32_t length) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out->push_back((char)(length >> shift));
        out->append(kind, 4).append(data);
        const uLong crc = crc32(crc32(0, (const Bytef*)kind, 4), (const Bytef*)data.data(), (uInt)data.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            out->push_back((char)(crc >> shift));
    };
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(&png, "IHDR", std::string("\0\0\0\x20\0\0\0\x20\x04\0\0\0\0", 13), 13);
    chunk(&png, "iTXt", "Title\0\0\0fi\0Otsikko\0text of the title", 754974720);
    tree.write_file("claims.png", png);
    FOLDER folder;
    ASSERT_TRUE(folder_set_if_directory(&folder, tree.path().c_str()));
    const PEAK_RUN run = run_measuring_peak([&] {
        IMAGE image;
        return image.load_png(folder, "claims.png") || image.pixels != nullptr;
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(run.result);
    EXPECT_LT(run.growth_bytes, SMALL_GROWTH_BYTES);
}

// A window the data could carry passes the bound even when the data is cut
// short (the rest reads as index 0); one pixel more does not.
TEST(ImageFileLimits, PcxWindowIsBoundByWhatItsBytesCanDecodeTo)
{
    // Header, two data bytes (a run of 63 zeros), marker and palette: the 771
    // bytes after the header decode to at most 386 runs of 63 values.
    auto file = [](int width, int height) {
        std::vector<INT_U8> bytes(128, 0);
        bytes[0] = 10;
        bytes[1] = 5;
        bytes[2] = 1;
        bytes[3] = 8;
        bytes[8] = (INT_U8)(width - 1);
        bytes[9] = (INT_U8)((width - 1) >> 8);
        bytes[10] = (INT_U8)(height - 1);
        bytes[11] = (INT_U8)((height - 1) >> 8);
        bytes[65] = 1;
        bytes[66] = (INT_U8)width;
        bytes[67] = (INT_U8)(width >> 8);
        bytes.push_back(0xFF);
        bytes.push_back(0x00);
        bytes.push_back(12);
        bytes.resize(bytes.size() + 768, 0);
        return bytes;
    };
    struct CASE
    {
        int width, height;
        bool result;
    } cases[] = {
        {24318, 1, true},
        {24319, 1, false},
        {155, 156, true},
        {156, 156, false},
        {1, 24318, true},
        {8000, 8000, false},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        MEMORY_DEVICE device(file(c.width, c.height));
        IMAGE image;
        EXPECT_EQ(image.load_pcx_data(&device), c.result);
        EXPECT_EQ(image.width, c.result ? c.width : 0);
        EXPECT_EQ(image.height, c.result ? c.height : 0);
        if (c.result)
        {
            EXPECT_EQ(image.pixels[(c.height - 1) * image.stride + c.width - 1], make_colour(255, 0, 0, 0));
        }
    }
}

// libjpeg's memory is capped: a progressive image whose coefficients alone
// would take more fails inside libjpeg, before the image is made, even when
// the file is long enough to pass the size bound.
TEST(ImageFileLimits, ProgressiveJpegBeyondLibjpegsMemoryCapFails)
{
    // 5000 x 4600 x 3 components x 2 bytes: 138 MB of coefficients.
    const std::vector<INT_U8> large = progressive_jpeg(5000, 4600, 32768);
    // 2000 x 1000: 12 MB of coefficients, well inside the cap.
    const std::vector<INT_U8> fits = progressive_jpeg(2000, 1000, 4096);

    const PEAK_RUN refused = run_measuring_peak([&] {
        IMAGE image;
        return image.load_jpeg_memory(large.data(), (INT_S32)large.size(), 16, 16) || image.pixels != nullptr;
    });
    EXPECT_EQ(refused.status, 0);
    EXPECT_FALSE(refused.result);
    EXPECT_LT(refused.growth_bytes, SMALL_GROWTH_BYTES);

    IMAGE image;
    ASSERT_TRUE(image.load_jpeg_memory(fits.data(), (INT_S32)fits.size(), -1, -1));
    EXPECT_EQ(image.width, 2000);
    EXPECT_EQ(image.height, 1000);
    // Every difference 0: mid grey throughout, the part never coded too.
    EXPECT_EQ(image.pixels[0], make_colour(255, 128, 128, 128));
    EXPECT_EQ(image.pixels[999 * image.stride + 1999], make_colour(255, 128, 128, 128));
}

}   // namespace
