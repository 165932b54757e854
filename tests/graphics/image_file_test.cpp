/*
 * Tests how IMAGE reads and writes its file formats: raw records on a MEMORY_DEVICE, C source
 * arrays, PNG, JPEG and PCX, picking a reader by name, building strips, and exporting pixels. Most
 * tests build their input bytes by hand or with a helper, then compare the loaded pixels with the
 * expected values. The PNG tests check files of a PNG suite in the test data against JSON pixel
 * dumps or against a separate libpng decode that uses the loader's transforms. The JPEG tests run
 * cjpeg from PATH in a child process to make files in a temporary tree, then compare against
 * libjpeg's own decode. Failure cases also check what width, height and pixels the image keeps
 * afterwards.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <png.h>
#include <jpeglib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/builtin_images.h"
#include "core/data_file.h"
#include "core/text_file.h"
#include "core/utilities.h"
#include "graphics/image.h"
#include "graphics/image_file.h"
#include "platform/linux/file_system.h"
#include "image_pixels.h"
#include "memory_device.h"
#include "test_support.h"

namespace
{

// A failed folder is recorded as a non-fatal expectation, because gtest's ASSERT macros only work
// in functions that return void.
FOLDER folder_of(const TEMP_TREE& tree)
{
    FOLDER folder;
    EXPECT_TRUE(folder_set_if_directory(&folder, tree.path().c_str()));
    return folder;
}

// le16(0x1234) gives the bytes 34 12, low byte first; only the low 16 bits of v are kept.
std::string le16(int v) { return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF)}; }
// be16(0x1234) gives 12 34, for records whose byte-order byte asks for reversed numbers.
std::string be16(int v) { return std::string{(char)((v >> 8) & 0xFF), (char)(v & 0xFF)}; }

// A raw image record in little-endian (unswapped) order.
std::string raw_record(int w, int h, const std::vector<INT_U32>& stored_words, int version = 1)
{
    // The record is the 10-byte tag, one version byte, width and height as le16, then four bytes
    // per word, low byte first. For example, raw_record(1, 1, {0x80112233}) is 19 bytes ending 33
    // 22 11 80.
    std::string out = "marnrawimg";
    out += (char)version;
    out += le16(w) + le16(h);
    for (INT_U32 word : stored_words)
        for (int b = 0; b < 4; b++)
            out += (char)((word >> (8 * b)) & 0xFF);
    return out;
}

// ---- Raw image records ------------------------------------------------------

TEST(ImageFileRaw, RecordRoundTripsInEitherByteOrder)
{
    // The values include alpha 0 and partial alphas, so a round trip must keep all four bytes of
    // every pixel exactly.
    const std::vector<ARGB_COLOUR> values = {0xFF0000FF, 0x80112233, 0x00000000, 0xFFFFFFFF, 0x7F010203, 0x12345678};
    IMAGE image;
    fill_pixels(image, 3, 2, values);
    // The same device writes and then reads with the same swap setting, so both byte orders must
    // come back unchanged.
    for (INT_U8 swap : {0, 1})
    {
        MEMORY_DEVICE device;
        device.swap = swap;
        ASSERT_TRUE(image.put_to_data_device(&device));
        // 10 tag bytes, the version byte, two 16-bit sizes and six 4-byte words: 39 bytes.
        ASSERT_EQ(device.bytes.size(), 10u + 1 + 4 + 6 * 4);
        // The tag and version are single bytes, so they read the same whichever way the numbers
        // are swapped.
        EXPECT_EQ(device.bytes_text().substr(0, 11), std::string("marnrawimg\x01"));
        // Go back to the start so the reader sees the record just written.
        device.seek(0, false);
        IMAGE back;
        ASSERT_TRUE(back.get_from_data_device(&device));
        EXPECT_EQ(back.width, 3);
        EXPECT_EQ(back.height, 2);
        EXPECT_EQ(pixels_of(back), values);
    }
}

TEST(ImageFileRaw, StoredWordsCarryRedAboveGreen)
{
    IMAGE image;
    fill_pixels(image, 1, 1, {make_colour(0x80, 0x11, 0x22, 0x33)});
    MEMORY_DEVICE device;
    ASSERT_TRUE(image.put_to_data_device(&device));
    // make_colour(0x80, 0x11, 0x22, 0x33) is stored as the word 0x80112233, with alpha in the top
    // byte and the second argument (red) in bits 16 to 23.
    EXPECT_EQ(device.bytes_text(), raw_record(1, 1, {0x80112233}));
}

TEST(ImageFileRaw, DamagedRecords)
{
    // A 2 x 2 record of 31 bytes, and the base for the cut and retagged cases.
    const std::string good = raw_record(2, 2, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
    // Each case says whether the read succeeds and what size the image ends up with. "no height"
    // stops after the tag, version and width (13 bytes). A zero width or height succeeds with an
    // empty image. An area of 0x7FFE x 0x7FFE backed by two words must be refused before anything
    // is allocated for it.
    struct CASE
    {
        const char* what;
        std::string bytes;
        bool result;
        int width, height;
    } cases[] = {
        {"whole record", good, true, 2, 2},
        {"empty device", "", false, 0, 0},
        {"wrong tag", "marnrawIMG" + good.substr(10), false, 0, 0},
        {"short tag", "marnraw", false, 0, 0},
        {"version 2", raw_record(2, 2, {1, 2, 3, 4}, 2), false, 0, 0},
        {"no height", good.substr(0, 13), false, 0, 0},
        {"zero width", raw_record(0, 5, {}), true, 0, 0},
        {"zero height", raw_record(7, 0, {}), true, 0, 0},
        // The image keeps the rows read before the data ran out.
        {"pixels cut short", good.substr(0, good.size() - 4), false, 2, 2},
        {"width beyond the image fields", raw_record(0xFFFF, 1, {1}), false, 0, 0},
        {"area beyond the pixel limit", raw_record(0x7FFE, 0x7FFE, {1, 2}), false, 0, 0},
    };
    // A fresh image and device for every case, so no size carries over from the case before.
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        MEMORY_DEVICE device;
        device.bytes.assign(c.bytes.begin(), c.bytes.end());
        IMAGE image;
        EXPECT_EQ(image.get_from_data_device(&device), c.result);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
    }
    // The cut record kept its first three pixels.
    MEMORY_DEVICE device;
    // Four bytes short means the fourth word is missing, so only three pixels can be read.
    const std::string cut = good.substr(0, good.size() - 4);
    device.bytes.assign(cut.begin(), cut.end());
    IMAGE image;
    EXPECT_FALSE(image.get_from_data_device(&device));
    // The stored words 0xFF000001 to 0xFF000003 come back as 0xFF010000 to 0xFF030000: the low
    // colour byte of the stored word becomes the third byte of the pixel. The pixel that was never
    // read stays 0.
    EXPECT_EQ(pixels_of(image), (std::vector<ARGB_COLOUR>{0xFF010000, 0xFF020000, 0xFF030000, 0}));
}

TEST(ImageFileRaw, RawFileKeepsItsByteOrderByte)
{
    TEMP_TREE tree;
    FOLDER folder = folder_of(tree);
    // Byte-order byte 1: the numbers that follow are byte-reversed.
    std::string bytes = std::string(1, '\x01') + "marnrawimg\x01" + be16(2) + be16(1);
    // A leading byte of 1 makes the width, height and words big-endian. So FF 10 20 30 is read as
    // 0xFF102030, which is make_colour(0xFF, 0x10, 0x20, 0x30). The tag is never reversed.
    bytes += std::string("\xFF\x10\x20\x30", 4) + std::string("\x80\x01\x02\x03", 4);
    tree.write_file("swapped.raw", bytes);
    IMAGE image;
    ASSERT_TRUE(image.load_raw_file(folder, "swapped.raw"));
    EXPECT_EQ(pixels_of(image), (std::vector<ARGB_COLOUR>{make_colour(0xFF, 0x10, 0x20, 0x30),
                                                          make_colour(0x80, 0x01, 0x02, 0x03)}));
    // A missing file fails instead of leaving the previous load in question.
    EXPECT_FALSE(image.load_raw_file(folder, "missing.raw"));
}

// ---- Source arrays ----------------------------------------------------------

TEST(ImageFileArray, ReadsBlueGreenRedAlphaBytes)
{
    // Version 1, width 2 and height 1 as little-endian 16-bit numbers, then blue, green, red and
    // alpha bytes per pixel. So 30 20 10 FF becomes make_colour(0xFF, 0x10, 0x20, 0x30).
    const INT_U8 array[] = {1, 0, 2, 0, 1, 0x30, 0x20, 0x10, 0xFF, 0x03, 0x02, 0x01, 0x80};
    IMAGE image;
    ASSERT_TRUE(image.from_c_array(array));
    EXPECT_EQ(pixels_of(image), (std::vector<ARGB_COLOUR>{make_colour(0xFF, 0x10, 0x20, 0x30),
                                                          make_colour(0x80, 0x01, 0x02, 0x03)}));
    // A null array is refused. A 0 x 0 array is accepted and leaves no pixel buffer.
    EXPECT_FALSE(image.from_c_array(nullptr));
    const INT_U8 empty[] = {1, 0, 0, 0, 0};
    EXPECT_TRUE(image.from_c_array(empty));
    EXPECT_EQ(image.pixels, nullptr);
}

TEST(ImageFileArray, ExportWritesTheArrayText)
{
    TEMP_TREE tree;
    FOLDER folder = folder_of(tree);
    IMAGE image;
    // A 2 x 2 image exports 5 header bytes plus 16 pixel bytes, 21 in all. The text holds the
    // header on one line, then eight bytes per line, with no comma after the last one.
    fill_pixels(image, 2, 2, {make_colour(0xFF, 0x10, 0x20, 0x30), make_colour(0x80, 1, 2, 3), 0, 0xFFFFFFFF});
    TEXT_FILE* file = open_text_file(&folder, "logo.h", TEXT_FILE_WRITE, false);
    ASSERT_NE(file, nullptr);
    image.export_c_array(file, "logo");
    close_text_file(&file);
    // The pixels are written back in the same blue, green, red, alpha order that from_c_array
    // reads, so 0xFF102030 appears as 0x30,0x20,0x10,0xFF.
    EXPECT_EQ(tree.read_file("logo.h"),
              "static INT_U8 logo[21] =\n{\n\t0x01,0x00,0x02,0x00,0x02,\n\t"
              "0x30,0x20,0x10,0xFF,0x03,0x02,0x01,0x80,\n\t"
              "0x00,0x00,0x00,0x00,0xFF,0xFF,0xFF,0xFF\n};\n");
}

TEST(ImageFileArray, BuiltinImagesLoad)
{
    IMAGE logo;
    // The images built into the program must decode to the sizes their constants give.
    ASSERT_TRUE(load_builtin_logo_image(&logo));
    EXPECT_EQ(logo.width, BUILTIN_LOGO_WIDTH);
    EXPECT_EQ(logo.height, BUILTIN_LOGO_HEIGHT);
    IMAGE application;
    ASSERT_TRUE(load_builtin_application_image(&application));
    EXPECT_EQ(application.width, BUILTIN_APPLICATION_WIDTH);
    EXPECT_EQ(application.height, BUILTIN_APPLICATION_HEIGHT);
    // A null target image is refused.
    EXPECT_FALSE(load_builtin_logo_image(nullptr));
}

// ---- PNG --------------------------------------------------------------------

const std::string PNGSUITE = std::string(MARN_TEST_DATA) + "/pngsuite";

struct PNG_FACTS
{
    // Taken from the IHDR before any transform, so bit_depth is the file's own value, for example
    // 16 even though the pixels are reduced to 8 bits.
    int width = 0, height = 0, bit_depth = 0;
    // Set when the file has a gAMA chunk, which makes the gamma correction change the sample
    // values.
    bool has_gamma = false;
    std::vector<INT_U8> rgba;   // decoded with the loader's transforms
};

// libpng on its own with the loader's transforms: the expected pixels wherever
// those transforms change the file's samples.
bool reference_png(const std::string& path, PNG_FACTS* facts)
{
    // Decodes the file with libpng alone, using the loader's transforms: 16 bits reduced to 8,
    // small samples unpacked, palette and grey expanded to RGB, tRNS turned into alpha, gamma
    // corrected for a 2.2 display, and a filler alpha of 0xFF where the file has none.
    FILE* stream = fopen(path.c_str(), "rb");
    if (!stream)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    // libpng reports errors by jumping back here, so a damaged file releases the structs and the
    // stream and returns false instead of ending the test run.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(stream);
        return false;
    }
    png_init_io(png, stream);
    png_read_info(png, info);
    facts->width = (int)png_get_image_width(png, info);
    facts->height = (int)png_get_image_height(png, info);
    facts->bit_depth = png_get_bit_depth(png, info);
    const int colour = png_get_color_type(png, info);
    facts->has_gamma = png_get_valid(png, info, PNG_INFO_gAMA) != 0;
    png_set_strip_16(png);
    png_set_packing(png);
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && facts->bit_depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // 0.45455 is about 1/2.2. It stays as the file gamma when the file has an sRGB chunk or no
    // gAMA, and then png_set_gamma(2.2, 0.45455) leaves the samples as they are.
    double gamma = 0.45455;
    int intent;
    if (!png_get_sRGB(png, info, &intent))
        png_get_gAMA(png, info, &gamma);
    png_set_gamma(png, 2.2, gamma);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // The transforms only apply to the rows once the info is updated.
    png_read_update_info(png, info);
    // Every row is width x 4 bytes, because the filler and tRNS steps give each pixel four
    // channels.
    facts->rgba.assign((size_t)facts->width * facts->height * 4, 0);
    for (int y = 0; y < facts->height; y++)
        rows.push_back(facts->rgba.data() + (size_t)y * facts->width * 4);
    // With interlace handling set, one png_read_image call runs every pass and leaves the full
    // image in the rows.
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(stream);
    return true;
}

// Turns every run of digits in the JSON text into one byte and skips all other characters. For
// example, "[255, 0, 12]" gives 255, 0, 12. Each number goes through stoi and is then cast, so
// only its low 8 bits are kept.
std::vector<INT_U8> json_bytes(const std::string& path)
{
    std::ifstream in(path);
    std::vector<INT_U8> out;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t i = 0; i < text.size();)
    {
        if (isdigit((unsigned char)text[i]))
        {
            size_t end = i;
            out.push_back((INT_U8)std::stoi(text.substr(i), &end));
            i += end;
        }
        else
            i++;
    }
    return out;
}

// Flattens the image into red, green, blue and alpha bytes per pixel, in the order pixels_of
// gives, which matches the RGBA layout of the reference and the JSON dumps.
std::vector<INT_U8> bytes_of(const IMAGE& image)
{
    std::vector<INT_U8> out;
    for (ARGB_COLOUR c : pixels_of(image))
        for (INT_U8 b : {colour_red(c), colour_green(c), colour_blue(c), colour_alpha(c)})
            out.push_back(b);
    return out;
}

// Collects the .png names in the suite's png folder. The list is sorted so the cases run in a
// fixed order, and it is empty when the folder cannot be opened.
std::vector<std::string> suite_files()
{
    std::vector<std::string> names;
    DIR* dir = opendir((PNGSUITE + "/png").c_str());
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".png")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Names beginning with 'x' must fail to load. Every other file must load at the reference size and
// match either its JSON dump or the reference decode.
TEST(ImageFilePng, SuiteConformance)
{
    const std::vector<std::string> names = suite_files();
    ASSERT_FALSE(names.empty()) << "no PNG suite under " << PNGSUITE;
    FOLDER folder;
    ASSERT_TRUE(folder_set_if_directory(&folder, (PNGSUITE + "/png").c_str()));
    int compared_with_json = 0;
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        IMAGE image;
        const bool loaded = image.load_png(folder, name.c_str());
        if (name[0] == 'x')
        {
            EXPECT_FALSE(loaded);
            continue;
        }
        ASSERT_TRUE(loaded);
        PNG_FACTS facts;
        ASSERT_TRUE(reference_png(PNGSUITE + "/png/" + name, &facts));
        ASSERT_EQ(image.width, facts.width);
        ASSERT_EQ(image.height, facts.height);
        const std::string json = PNGSUITE + "/json/" + name.substr(0, name.size() - 4) + ".json";
        // The JSON dump is used only for 8-bit files without gAMA that have a dump file, where the
        // gamma step changes nothing and no 16-bit samples are reduced. All other files are
        // compared with reference_png's output.
        if (facts.bit_depth == 8 && !facts.has_gamma && access(json.c_str(), R_OK) == 0)
        {
            EXPECT_EQ(bytes_of(image), json_bytes(json));
            compared_with_json++;
        }
        else
            EXPECT_EQ(bytes_of(image), facts.rgba);
    }
    // At least one JSON comparison must happen, so missing JSON data cannot make the test pass
    // silently.
    EXPECT_GT(compared_with_json, 0);
}

// Each interlaced image of the suite has a non-interlaced twin with the same pixels.
TEST(ImageFilePng, InterlacedImagesMatchTheirTwins)
{
    FOLDER folder;
    ASSERT_TRUE(folder_set_if_directory(&folder, (PNGSUITE + "/png").c_str()));
    int twins = 0;
    for (const std::string& name : suite_files())
    {
        // Only the interlaced "basi" files are taken. Each one is loaded next to its plain twin.
        if (name.compare(0, 4, "basi") != 0)
            continue;
        SCOPED_TRACE(name);
        // For example, "basi0g01.png" is paired with "basn0g01.png".
        const std::string twin = "basn" + name.substr(4);
        IMAGE interlaced, plain;
        ASSERT_TRUE(interlaced.load_png(folder, name.c_str()));
        ASSERT_TRUE(plain.load_png(folder, twin.c_str()));
        EXPECT_EQ(bytes_of(interlaced), bytes_of(plain));
        twins++;
    }
    EXPECT_GT(twins, 0);
}

TEST(ImageFilePng, SaveWritesRgbaWithTextsAndReadsBack)
{
    TEMP_TREE tree;
    FOLDER folder = folder_of(tree);
    const std::vector<ARGB_COLOUR> values = {0xFF0000FF, 0x80112233, 0x00000000, 0xFFFFFFFF, 0x7F010203, 0x12345678};
    IMAGE image;
    fill_pixels(image, 3, 2, values);
    DATA_FILE* file = open_data_file(folder, "out.png", 1, 0, false);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(image.save_png(file));
    // The file must be closed before it is read back, so every byte written is on disk.
    ASSERT_TRUE(close_data_file(&file));

    IMAGE back;
    ASSERT_TRUE(back.load_png(folder, "out.png"));
    // All six pixels come back exactly, including the fully transparent 0x00000000 and the partial
    // alphas.
    EXPECT_EQ(pixels_of(back), values);

    // The text keys and values are searched as plain bytes, so they must be stored uncompressed.
    // An sBIT chunk must be present too.
    const std::string bytes = tree.read_file("out.png");
    EXPECT_NE(bytes.find("Author"), std::string::npos);
    EXPECT_NE(bytes.find("Created by M.A.R.N. Ltd Platform Library"), std::string::npos);
    EXPECT_NE(bytes.find("Website"), std::string::npos);
    EXPECT_NE(bytes.find("sBIT"), std::string::npos);
}

// Every case starts from a valid 4 x 4 file saved by save_png, then damages it or replaces it.
TEST(ImageFilePng, DamagedFilesFailCleanly)
{
    TEMP_TREE tree;
    FOLDER folder = folder_of(tree);
    IMAGE image;
    fill_pixels(image, 4, 4, std::vector<ARGB_COLOUR>(16, 0xFF336699));
    DATA_FILE* file = open_data_file(folder, "good.png", 1, 0, false);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(image.save_png(file));
    ASSERT_TRUE(close_data_file(&file));
    const std::string good = tree.read_file("good.png");

    // An IHDR claiming 30000 x 30000 (the CRC recomputed so only the size is wrong).
    std::string huge = good;
    // Bytes 16 to 23 are the IHDR width and height: 8 signature bytes, a 4-byte length and a
    // 4-byte type come first. 0x7530 is 30000.
    huge.replace(16, 8, std::string("\x00\x00\x75\x30\x00\x00\x75\x30", 8));
    // The CRC covers the chunk type and its 13 data bytes: 17 bytes starting at offset 12.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
    // The CRC follows those 17 bytes at offset 29, stored big-endian, so only the claimed size
    // makes the file invalid.
    huge.replace(29, 4, std::string{(char)(crc >> 24), (char)(crc >> 16), (char)(crc >> 8), (char)crc});

    struct CASE
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"signature only", good.substr(0, 8)},
        {"cut inside the image data", good.substr(0, good.size() - 30)},
        {"not a PNG", "GIF89a......"},
        {"size beyond the pixel limit", huge},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        tree.write_file("bad.png", c.bytes);
        IMAGE loaded;
        EXPECT_FALSE(loaded.load_png(folder, "bad.png"));
        // A failed load must not leave the image with an area larger than the 4 x 4 the good file
        // holds.
        EXPECT_LE((INT_S32)loaded.width * loaded.height, 16);
    }
}

// ---- JPEG -------------------------------------------------------------------

// A PPM (or PGM with grey) of a smooth pattern that survives compression well.
std::string portable_map(int w, int h, bool grey)
{
    // Binary P5/P6 header: width, height and a maximum of 255, then one byte per sample.
    std::ostringstream out;
    out << (grey ? "P5" : "P6") << "\n" << w << " " << h << "\n255\n";
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            // Red (or grey) rises from 0 to 255 across x, green rises down y, and blue stays at
            // 128. max(1, w - 1) avoids dividing by zero when an image is one pixel wide, as in
            // the 1 x 9 test.
            out << (char)(x * 255 / std::max(1, w - 1));
            if (!grey)
                out << (char)(y * 255 / std::max(1, h - 1)) << (char)128;
        }
    return out.str();
}

// Runs cjpeg with the arguments on input, writing output; both in the tree.
bool run_cjpeg(const TEMP_TREE& tree, const std::vector<std::string>& options, const std::string& input,
               const std::string& output)
{
    // The argument order is the options, then -outfile and its path, then the input path, both
    // inside the tree.
    std::vector<std::string> args = {"cjpeg"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("-outfile");
    args.push_back(tree.sub(output));
    args.push_back(tree.sub(input));
    // The parent only waits for the child, so cjpeg's exit status alone decides the result.
    const pid_t child = fork();
    if (child == 0)
    {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("cjpeg", argv.data());
        // Reached only if exec fails, for example when cjpeg is not on PATH. _exit leaves without
        // running the copied test process's exit handlers, and 127 makes the parent return false.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Success needs a normal exit with status 0. A crash or a signal counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct DECODED
{
    int width = 0, height = 0, components = 0;
    bool progressive = false;
    std::vector<INT_U8> samples;
};

// libjpeg's default error_exit ends the process, so errors here jump back into reference_jpeg
// instead.
jmp_buf reference_jump;
void reference_error_exit(j_common_ptr) { longjmp(reference_jump, 1); }

// libjpeg's own decode of a JPEG in memory, for comparison.
bool reference_jpeg(const std::string& bytes, DECODED* out)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr errors;
    d.err = jpeg_std_error(&errors);
    errors.error_exit = reference_error_exit;
    // Every libjpeg error after this point lands here, frees the decompressor and returns false.
    if (setjmp(reference_jump))
    {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&d, TRUE);
    // Read from the header before decompression starts; the save test uses it to check
    // progression.
    out->progressive = d.progressive_mode;
    jpeg_start_decompress(&d);
    out->width = (int)d.output_width;
    out->height = (int)d.output_height;
    out->components = d.output_components;
    out->samples.resize((size_t)out->width * out->height * out->components);
    // One scanline per call, written straight into its own row of samples.
    while (d.output_scanline < d.output_height)
    {
        JSAMPROW row = out->samples.data() + (size_t)d.output_scanline * out->width * out->components;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

// Three components give an RGB pixel; anything else is treated as grey and repeated in all three
// channels. Alpha is always 255.
ARGB_COLOUR reference_pixel(const DECODED& d, int x, int y)
{
    const INT_U8* s = d.samples.data() + ((size_t)y * d.width + x) * d.components;
    return d.components == 3 ? make_colour(255, s[0], s[1], s[2]) : make_colour(255, s[0], s[0], s[0]);
}

// Largest channel difference between two opaque colours.
int channel_distance(ARGB_COLOUR a, ARGB_COLOUR b)
{
    int worst = 0;
    // Alpha is compared as well, so the inputs must be opaque. For example, 0xFF102030 against
    // 0xFF112010 gives max(1, 0, 32) = 32.
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)));
    return worst;
}

class ImageFileJpeg : public ::testing::Test
{
protected:
    // Each test gets its own temporary tree, and the folder points at it.
    void SetUp() override { folder = folder_of(tree); }

    // Makes name.jpg with cjpeg from a w x h pattern.
    std::string make_jpeg(const std::string& name, int w, int h, bool grey, std::vector<std::string> options)
    {
        // Writes the pattern, runs cjpeg on it and reads back the JPEG bytes. A cjpeg failure is
        // recorded as an expectation, not an assertion, because this helper returns a value.
        const std::string map = name + (grey ? ".pgm" : ".ppm");
        tree.write_file(map, portable_map(w, h, grey));
        EXPECT_TRUE(run_cjpeg(tree, options, map, name + ".jpg"));
        return tree.read_file(name + ".jpg");
    }

    TEMP_TREE tree;
    FOLDER folder;
};

// Baseline, progressive and grey files must decode from a file and from memory within one level of
// libjpeg's own output.
TEST_F(ImageFileJpeg, DecodesLikeLibjpeg)
{
    struct CASE
    {
        const char* name;
        bool grey;
        std::vector<std::string> options;
    } cases[] = {
        {"baseline", false, {"-quality", "90"}},
        {"progressive", false, {"-quality", "75", "-progressive"}},
        {"grey", true, {"-quality", "90"}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string bytes = make_jpeg(c.name, 37, 21, c.grey, c.options);
        DECODED expected;
        ASSERT_TRUE(reference_jpeg(bytes, &expected));
        IMAGE from_file;
        // -1 and 0 as target sizes both keep the source's 37 x 21, as the size checks below show.
        ASSERT_TRUE(from_file.load_jpeg(folder, (std::string(c.name) + ".jpg").c_str(), -1, 0));
        IMAGE from_memory;
        ASSERT_TRUE(from_memory.load_jpeg_memory(reinterpret_cast<const INT_U8*>(bytes.data()),
                                                 (INT_S32)bytes.size(), 0, -1));
        for (IMAGE* image : {&from_file, &from_memory})
        {
            ASSERT_EQ(image->width, 37);
            ASSERT_EQ(image->height, 21);
            int worst = 0;
            for (int y = 0; y < 21; y++)
                for (int x = 0; x < 37; x++)
                    worst = std::max(worst, channel_distance(image->pixels[y * image->stride + x],
                                                             reference_pixel(expected, x, y)));
            // A tolerance of 1 allows small rounding differences against the reference decode.
            EXPECT_LE(worst, 1);
        }
    }
}

TEST_F(ImageFileJpeg, FittingPicksAndRepeatsSourceColumnsAndRows)
{
    const std::string bytes = make_jpeg("wide", 100, 50, false, {"-quality", "95"});
    DECODED source;
    ASSERT_TRUE(reference_jpeg(bytes, &source));
    struct CASE
    {
        int width, height;
    } cases[] = {{200, 50}, {50, 50}, {100, 7}, {100, 120}, {1, 1}};
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        IMAGE image;
        // The cases scale up and down in each direction, plus down to a single pixel.
        ASSERT_TRUE(image.load_jpeg(folder, "wide.jpg", (INT_S16)c.width, (INT_S16)c.height));
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        // Target (u, t) shows the first source column and row that map onto it,
        // or the nearest one to its left and above when none does.
        auto first_source = [](int target, int target_size, int source_size) {
            // Works out which source column or row the loader shows at each target position.
            int chosen = 0;
            // Source index s maps to (target_size - 1) * s / (source_size - 1), rounded down. The
            // scan runs from the last source down, so the first hit is the highest s that lands on
            // or before the target.
            for (int s = source_size - 1; s >= 0; s--)
            {
                // For example, taking 100 columns to 50, s = 4 maps to 49 * 4 / 99 = 1. A target
                // of 200 maps s = 1 to 2, so target 1 gets no source and takes s = 0.
                const int t = (int)((long)(target_size - 1) * s / (source_size - 1));
                if (t <= target)
                {
                    chosen = s;
                    // Walk back to the first source landing on that same target.
                    while (s > 0 && (int)((long)(target_size - 1) * (s - 1) / (source_size - 1)) == t)
                        chosen = --s;
                    break;
                }
            }
            return chosen;
        };
        for (int t = 0; t < c.height; t++)
            for (int u = 0; u < c.width; u++)
                ASSERT_EQ(image.pixels[t * image.stride + u],
                          reference_pixel(source, first_source(u, c.width, 100), first_source(t, c.height, 50)))
                    << u << "," << t;
    }
    // Loaded at 50 wide, target column k shows the first source column mapping to it.
    IMAGE half;
    ASSERT_TRUE(half.load_jpeg(folder, "wide.jpg", 50, 50));
    // Fitting 100 columns into 50 places sources 3 and 4 on target 1 and sources 5 and 6 on target
    // 2. The first of each pair is shown, which gives 3 and 5. Target 49 is reached only by source
    // 99.
    for (int k : {0, 1, 2, 3, 49})
    {
        const int expected[] = {0, 3, 5, 7};
        const int x = k == 49 ? 99 : expected[k];
        EXPECT_EQ(half.pixels[k], reference_pixel(source, x, 0)) << k;
    }
}

TEST_F(ImageFileJpeg, OneRowOrColumnSourceFillsAnyTarget)
{
    for (auto size : {std::pair<int, int>{1, 9}, {9, 1}})
    {
        SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
        const std::string name = "line" + std::to_string(size.first);
        const std::string bytes = make_jpeg(name, size.first, size.second, false, {"-quality", "95"});
        DECODED source;
        ASSERT_TRUE(reference_jpeg(bytes, &source));
        IMAGE image;
        ASSERT_TRUE(image.load_jpeg(folder, (name + ".jpg").c_str(), 4, 4));
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
            {
                // The source axis of length 1 always reads index 0, with no division by zero. On
                // the axis of length 9, x maps to x * 8 / 3 rounded up: 0, 3, 6, then 8 for the
                // last.
                const int sx = size.first == 1 ? 0 : (x == 3 ? 8 : x * 8 / 3 + (x * 8 % 3 ? 1 : 0));
                const int sy = size.second == 1 ? 0 : (y == 3 ? 8 : y * 8 / 3 + (y * 8 % 3 ? 1 : 0));
                EXPECT_EQ(image.pixels[y * image.stride + x], reference_pixel(source, sx, sy)) << x << "," << y;
            }
    }
}

TEST_F(ImageFileJpeg, MemoryCutShortFinishesWithItsWarning)
{
    const std::string bytes = make_jpeg("cut", 64, 64, false, {"-quality", "90"});
    IMAGE image;
    testing::internal::CaptureStderr();
    // Cut halfway through the entropy-coded data, after every table.
    const size_t scan = bytes.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    // Loading still succeeds at the full 64 pixel width. The warning on stderr is the only sign
    // that the data ran out.
    const bool loaded = image.load_jpeg_memory(reinterpret_cast<const INT_U8*>(bytes.data()),
                                               (INT_S32)(scan + (bytes.size() - scan) / 2), -1, -1);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(image.width, 64);
    EXPECT_NE(warnings.find("Premature end of JPEG file"), std::string::npos);
}

TEST_F(ImageFileJpeg, DamagedDataFails)
{
    const std::string bytes = make_jpeg("good", 16, 16, false, {"-quality", "90"});
    std::string no_frame = bytes.substr(0, 20);   // SOI and part of APP0
    // A start-of-image marker followed by 64 bytes of 0x55 and no further marker.
    std::string garbage = "\xFF\xD8" + std::string(64, '\x55');
    struct CASE
    {
        const char* what;
        std::string data;
    } cases[] = {{"header cut short", no_frame}, {"no markers", garbage}, {"not a JPEG", "hello"}};
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        IMAGE image;
        testing::internal::CaptureStderr();
        // Each damaged input must fail both from memory and from a file. stderr is captured to
        // keep libjpeg's messages out of the test output.
        EXPECT_FALSE(image.load_jpeg_memory(reinterpret_cast<const INT_U8*>(c.data.data()), (INT_S32)c.data.size(),
                                            -1, -1));
        tree.write_file("bad.jpg", c.data);
        EXPECT_FALSE(image.load_jpeg(folder, "bad.jpg", -1, -1));
        testing::internal::GetCapturedStderr();
    }
    IMAGE image;
    // A null buffer with a non-zero length, and a real buffer with a zero length, are both
    // refused.
    EXPECT_FALSE(image.load_jpeg_memory(nullptr, 10, -1, -1));
    EXPECT_FALSE(image.load_jpeg_memory(reinterpret_cast<const INT_U8*>(bytes.data()), 0, -1, -1));
}

TEST_F(ImageFileJpeg, SaveHonoursQualityAndProgression)
{
    IMAGE image;
    image.create(40, 30);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++)
            image.pixels[y * image.stride + x] = make_colour(0x40, (INT_U8)(x * 6), (INT_U8)(y * 8), 100);
    struct CASE
    {
        const char* name;
        INT_U8 quality;
        INT_U8 progressive;
        int tolerance;
    } cases[] = {{"q95.jpg", 95, 0, 12}, {"q95p.jpg", 95, 1, 12}, {"q10.jpg", 10, 0, 80}};
    size_t small_size = 0, large_size = 0;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        DATA_FILE* file = open_data_file(folder, c.name, 1, 0, false);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(image.save_jpeg(file, c.quality, c.progressive));
        ASSERT_TRUE(close_data_file(&file));
        const std::string bytes = tree.read_file(c.name);
        DECODED back;
        ASSERT_TRUE(reference_jpeg(bytes, &back));
        EXPECT_EQ(back.progressive, c.progressive != 0);
        ASSERT_EQ(back.width, 40);
        ASSERT_EQ(back.height, 30);
        int worst = 0;
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++)
                worst = std::max(worst, channel_distance(reference_pixel(back, x, y),
                                                         image.pixels[y * image.stride + x] | 0xFF000000));
        EXPECT_LE(worst, c.tolerance);
        if (c.quality == 10)
            small_size = bytes.size();
        else if (!c.progressive)
            large_size = bytes.size();
    }
    // A quality of 10 must give a smaller file than the baseline at quality 95. The progressive
    // file is left out of this size comparison.
    EXPECT_LT(small_size, large_size);

    DATA_FILE* file = open_data_file(folder, "q101.jpg", 1, 0, false);
    ASSERT_NE(file, nullptr);
    // A quality of 101 is refused before anything is written, so the file stays empty.
    EXPECT_FALSE(image.save_jpeg(file, 101, 0));
    ASSERT_TRUE(close_data_file(&file));
    EXPECT_EQ(tree.read_file("q101.jpg"), "");

    IMAGE empty;
    file = open_data_file(folder, "empty.jpg", 1, 0, false);
    ASSERT_NE(file, nullptr);
    testing::internal::CaptureStderr();
    // Saving an image with no pixels fails. stderr is captured because libjpeg may print a
    // message.
    EXPECT_FALSE(empty.save_jpeg(file, 90, 0));
    testing::internal::GetCapturedStderr();
    close_data_file(&file);
}

// ---- PCX --------------------------------------------------------------------

// A PCX file: header with the given window and bytes per line, the data, then
// the marker and palette (entries given, the rest zero).
std::string pcx_file(int x_min, int y_min, int x_max, int y_max, int bytes_per_line, const std::string& data,
                     const std::vector<ARGB_COLOUR>& palette, int marker = 12, int manufacturer = 10)
{
    // Header: manufacturer, version 5, encoding 1, 8 bits per pixel, the inclusive window at
    // offsets 4 to 11, one plane, and bytes per line at offset 66.
    std::string header(128, '\0');
    header[0] = (char)manufacturer;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    // The window is inclusive, so x_min 5 and x_max 7 give a width of 3.
    header.replace(4, 8, le16(x_min) + le16(y_min) + le16(x_max) + le16(y_max));
    header[65] = 1;
    header.replace(66, 2, le16(bytes_per_line));
    // The tail is the marker byte followed by 256 RGB palette entries. Entries that are not given
    // stay black.
    std::string tail(769, '\0');
    tail[0] = (char)marker;
    for (size_t i = 0; i < palette.size(); i++)
    {
        tail[1 + i * 3] = (char)colour_red(palette[i]);
        tail[2 + i * 3] = (char)colour_green(palette[i]);
        tail[3 + i * 3] = (char)colour_blue(palette[i]);
    }
    return header + data + tail;
}

// Alpha 0 with colour 139, 154, 37. A palette entry with this colour loads as this transparent
// pixel, and an opaque pixel of the same colour saved to PCX comes back the same way.
const ARGB_COLOUR KEY = make_colour(0, 139, 154, 37);
const ARGB_COLOUR P0 = make_colour(255, 10, 20, 30);
const ARGB_COLOUR P1 = make_colour(255, 40, 50, 60);
const ARGB_COLOUR P2 = make_colour(255, 70, 80, 90);

TEST(ImageFilePcx, ReadsRunsLiteralsAndTheKeyColour)
{
    // 3 x 2, 4 bytes per line: the run of five 1s crosses into the second row;
    // the fourth value of each row is dropped; 0xC0 is a run of nothing.
    const std::string data = std::string("\x02\xC5\x01", 3) + std::string("\xC0\x07", 2) + std::string("\x03\x00", 2);
    MEMORY_DEVICE device;
    const std::string file = pcx_file(5, 7, 7, 8, 4, data, {P0, P1, P2, KEY});
    device.bytes.assign(file.begin(), file.end());
    IMAGE image;
    ASSERT_TRUE(image.load_pcx_data(&device));
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    // Row one is 2, 1, 1, and the run's third 1 falls in the dropped fourth byte. Row two gets the
    // run's last two 1s, the empty 0xC0 run adds nothing, index 3 is the key colour, and the final
    // 0 is dropped.
    EXPECT_EQ(pixels_of(image), (std::vector<ARGB_COLOUR>{P2, P1, P1, P1, P1, KEY}));
}

TEST(ImageFilePcx, DamagedFiles)
{
    // A palette marker other than 12, a manufacturer other than 10, or fewer bytes than the
    // 128-byte header plus the 769-byte tail are each refused. A window whose end comes before its
    // start loads as 0 x 0, and zero bytes per line still gives the 2 x 2 window.
    struct CASE
    {
        const char* what;
        std::string bytes;
        bool result;
        int width, height;
    } cases[] = {
        {"palette marker 10", pcx_file(0, 0, 1, 0, 2, "\x01\x01", {P0, P1}, 10), false, 0, 0},
        {"manufacturer 9", pcx_file(0, 0, 1, 0, 2, "\x01\x01", {P0, P1}, 12, 9), false, 0, 0},
        {"shorter than header and palette", std::string(500, '\x0C'), false, 0, 0},
        {"empty", "", false, 0, 0},
        // Missing pixel data reads as index 0 and still succeeds.
        {"pixel data missing", pcx_file(0, 0, 3, 3, 4, "", {P0}), true, 4, 4},
        {"window end before its start", pcx_file(5, 0, 1, 0, 2, "", {P0}), true, 0, 0},
        {"width beyond the image fields", pcx_file(0, 0, 0xFFFE, 0, 2, "", {P0}), false, 0, 0},
        {"area beyond the pixel limit", pcx_file(0, 0, 30000, 30000, 2, "", {P0}), false, 0, 0},
        {"no bytes per line", pcx_file(0, 0, 1, 1, 0, "\x01\x01", {P0, P1}), true, 2, 2},
        // Once the data runs dry the rest is index 0 at once, not 2^31 reads.
        {"bytes per line far beyond the data", pcx_file(0, 0, 0, 19999, 0xFFFF, "", {P0}), true, 1, 20000},
    };
    // Each case uses a fresh device and image, so a failure cannot keep an earlier case's size.
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        MEMORY_DEVICE device;
        device.bytes.assign(c.bytes.begin(), c.bytes.end());
        IMAGE image;
        EXPECT_EQ(image.load_pcx_data(&device), c.result);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
    }
}

TEST(ImageFilePcx, RoundTripKeepsColoursAndEscapesHighIndices)
{
    // 300 distinct colours: the first 255 keep their place, the rest become index 0.
    IMAGE image;
    image.create(20, 15);
    // Pixel i has alpha i, red i & 0xFF, green i >> 8 and blue 7, so all 300 colours differ. Alpha
    // is not kept by PCX.
    for (int i = 0; i < 300; i++)
        image.pixels[(i / 20) * image.stride + i % 20] = make_colour((INT_U8)i, (INT_U8)i, (INT_U8)(i >> 8), 7);
    MEMORY_DEVICE device;
    ASSERT_TRUE(image.save_pcx(&device));
    ASSERT_FALSE(device.failure);
    // Header fields as written.
    EXPECT_EQ(device.bytes[0], 10);
    // The window end is stored, so 20 x 15 is written as 19 and 14, with 20 bytes per line.
    EXPECT_EQ(device.bytes[8] | device.bytes[9] << 8, 19);
    EXPECT_EQ(device.bytes[10] | device.bytes[11] << 8, 14);
    EXPECT_EQ(device.bytes[66] | device.bytes[67] << 8, 20);
    // 300 indices, 255 - 64 + 1 of them with a run byte, the marker and palette.
    EXPECT_EQ(device.bytes.size(), 128u + 300 + (255 - 64) + 769);

    device.seek(0, false);
    IMAGE back;
    ASSERT_TRUE(back.load_pcx_data(&device));
    ASSERT_EQ(back.width, 20);
    ASSERT_EQ(back.height, 15);
    for (int i = 0; i < 300; i++)
    {
        // Alpha comes back as 255. Colours from 255 on have no palette place and take index 0,
        // which is pixel 0's colour: red 0, green 0, blue 7.
        const ARGB_COLOUR expected = i < 255 ? make_colour(255, (INT_U8)i, 0, 7) : make_colour(255, 0, 0, 7);
        ASSERT_EQ(back.pixels[(i / 20) * back.stride + i % 20], expected) << i;
    }
}

TEST(ImageFilePcx, RoundTripOfKeyColourAndEmptyImage)
{
    IMAGE image;
    // An opaque pixel in the key colour is saved and then loaded back as KEY, with alpha 0.
    fill_pixels(image, 2, 1, {make_colour(255, 139, 154, 37), P1});
    MEMORY_DEVICE device;
    ASSERT_TRUE(image.save_pcx(&device));
    device.seek(0, false);
    IMAGE back;
    ASSERT_TRUE(back.load_pcx_data(&device));
    EXPECT_EQ(pixels_of(back), (std::vector<ARGB_COLOUR>{KEY, P1}));

    IMAGE empty;
    MEMORY_DEVICE empty_device;
    ASSERT_TRUE(empty.save_pcx(&empty_device));
    empty_device.seek(0, false);
    // Loading the empty image's file into a 3 x 3 image succeeds and leaves no pixel buffer, so
    // the earlier contents are dropped.
    back.create(3, 3);
    EXPECT_TRUE(back.load_pcx_data(&empty_device));
    EXPECT_EQ(back.pixels, nullptr);
}

// ---- Loading by name --------------------------------------------------------

class ImageFileLoad : public ::testing::Test
{
protected:
    // Each test gets its own tree, so the name lookups only see the files that test wrote.
    void SetUp() override { folder = folder_of(tree); }

    // Writes a file of the image in the given format.
    void write(const std::string& name, int w, int h, ARGB_COLOUR colour, const char* format)
    {
        IMAGE image;
        fill_pixels(image, w, h, std::vector<ARGB_COLOUR>((size_t)w * h, colour));
        // Any format other than png, jpg and pcx is written as a raw record with
        // put_to_data_device. The raw format is also the only one opened with 255 as the fourth
        // argument.
        DATA_FILE* file = open_data_file(folder, name.c_str(), 1, strcmp(format, "raw") == 0 ? 255 : 0, false);
        ASSERT_NE(file, nullptr);
        bool written = false;
        if (strcmp(format, "png") == 0)
            written = image.save_png(file);
        else if (strcmp(format, "jpg") == 0)
            written = image.save_jpeg(file, 100, 0);
        else if (strcmp(format, "pcx") == 0)
            written = image.save_pcx(file);
        else
            written = image.put_to_data_device(file);
        ASSERT_TRUE(written);
        ASSERT_TRUE(close_data_file(&file));
    }

    TEMP_TREE tree;
    FOLDER folder;
};

TEST_F(ImageFileLoad, PicksTheReaderByNameAndOrder)
{
    write("Picture.PNG", 1, 1, P0, "png");
    write("picture.png", 2, 1, P0, "png");
    write("picture.jpg", 3, 1, P0, "jpg");
    write("onlyjpg.jpg", 4, 1, P0, "jpg");
    write("onlypcx.pcx", 5, 1, P1, "pcx");
    write("onlyraw.raw", 6, 1, P2, "raw");
    write("photo.jpeg", 7, 1, P0, "jpg");
    // PCX content under a .png name still loads at width 8, so the extension alone does not decide
    // which reader succeeds.
    write("mislabelled.png", 8, 1, P1, "pcx");   // PCX content behind a PNG name
    write("noextension", 9, 1, P2, "raw");
    struct CASE
    {
        const char* name;
        bool result;
        int width;
    } cases[] = {
        {"Picture.PNG", true, 1},    // its own extension, any case
        {"picture", true, 2},        // ".png" before ".jpg"
        {"onlyjpg", true, 4},
        {"onlypcx", true, 5},
        {"onlyraw", true, 6},
        {"photo.jpeg", true, 7},     // the name itself, as JPEG
        {"mislabelled.png", true, 8},
        {"noextension", true, 9},
        {"missing", false, 0},
        {"", false, 0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        IMAGE image;
        // The width tells which file was read. For example, "picture" gives 2 from picture.png and
        // not 3 from picture.jpg.
        EXPECT_EQ(load_image(&image, folder, c.name, -1, -1), c.result);
        EXPECT_EQ(image.width, c.width);
    }
    IMAGE image;
    EXPECT_FALSE(load_image(&image, folder, nullptr, -1, -1));
    // A name that leaves no room for an appended extension is not cut short.
    EXPECT_FALSE(load_image(&image, folder, std::string(300, 'a').c_str(), -1, -1));
    // 251 characters plus ".png" is 255 characters. It must fail rather than match a shortened
    // name.
    EXPECT_FALSE(load_image(&image, folder, (std::string(251, 'b') + ".png").c_str(), -1, -1));
}

TEST_F(ImageFileLoad, ScalesToTheRequestedSize)
{
    write("tile.png", 4, 2, P1, "png");
    IMAGE image;
    // Only the width is given, so the height stays 2. Every pixel is P1, so the last pixel of the
    // stretched row is P1 as well.
    ASSERT_TRUE(load_image(&image, folder, "tile", 8, -1));
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels[7], P1);
    // A name with its extension can be scaled on both axes, including to a size taller than the
    // source.
    ASSERT_TRUE(load_image(&image, folder, "tile.png", 2, 6));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 6);
}

TEST_F(ImageFileLoad, StripPlacesFramesLeftToRight)
{
    write("frame1.png", 2, 3, P0, "png");
    write("frame2.pcx", 3, 2, P1, "pcx");
    write("frame3.raw", 1, 1, P2, "raw");
    IMAGE strip;
    load_image_strip(&strip, folder, "frame%d", 1, 0xFFFF);
    // Frames of 2, 3 and 1 columns sit side by side, 6 in all. The height is the tallest frame's
    // 3, and any area a frame does not cover is 0.
    ASSERT_EQ(strip.width, 6);
    ASSERT_EQ(strip.height, 3);
    const std::vector<ARGB_COLOUR> expected = {P0, P0, P1, P1, P1, P2,   //
                                               P0, P0, P1, P1, P1, 0,    //
                                               P0, P0, 0,  0,  0,  0};
    EXPECT_EQ(pixels_of(strip), expected);

    // A fixed range goes on past a missing frame.
    write("frame5.png", 2, 1, P2, "png");
    // Frame 3 (1 x 1) and frame 5 (2 x 1) are placed with no gap where frame 4 is missing, which
    // gives a 3 x 1 strip of P2.
    load_image_strip(&strip, folder, "frame%d", 3, 5);
    EXPECT_EQ(pixels_of(strip), (std::vector<ARGB_COLOUR>{P2, P2, P2}));

    // A first frame after the last one, or a pattern that matches no file, leaves the strip with
    // no pixels.
    load_image_strip(&strip, folder, "frame%d", 4, 3);
    EXPECT_EQ(strip.pixels, nullptr);
    load_image_strip(&strip, folder, "none%d", 0, 0xFFFF);
    EXPECT_EQ(strip.pixels, nullptr);
}

// A locked image keeps its size, so no reader may write a larger picture into it.
TEST_F(ImageFileLoad, LockedImageIsNeverOverrun)
{
    write("big.png", 9, 9, P1, "png");
    write("big.raw", 9, 9, P1, "raw");
    write("big.pcx", 9, 9, P1, "pcx");
    write("big.jpg", 9, 9, P1, "jpg");
    // A 9 x 9 source array in the from_c_array layout, with every byte 0x77.
    std::vector<INT_U8> array = {1, 0, 9, 0, 9};
    array.resize(5 + 9 * 9 * 4, 0x77);
    struct CASE
    {
        const char* what;
        std::function<bool(IMAGE&)> load;
    } cases[] = {
        {"png", [&](IMAGE& i) { return i.load_png(folder, "big.png"); }},
        {"raw", [&](IMAGE& i) { return i.load_raw_file(folder, "big.raw"); }},
        {"pcx", [&](IMAGE& i) { return i.load_pcx(folder, "big.pcx"); }},
        {"jpeg", [&](IMAGE& i) { return i.load_jpeg(folder, "big.jpg", -1, -1); }},
        {"jpeg fitted", [&](IMAGE& i) { return i.load_jpeg(folder, "big.jpg", 20, 20); }},
        {"source array", [&](IMAGE& i) { return i.from_c_array(array.data()); }},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        IMAGE image;
        fill_pixels(image, 2, 2, {P0, P0, P0, P0});
        image.locked = 1;
        // A locked 2 x 2 image must reject every 9 x 9 source, including a JPEG fitted to 20 x 20,
        // and keep both its size and its pixels.
        EXPECT_FALSE(c.load(image));
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(pixels_of(image), std::vector<ARGB_COLOUR>(4, P0));
    }
}

// ---- Pixel export -----------------------------------------------------------

TEST(ImageFileExport, LayoutsRotationDirectionAndPitch)
{
    // a has the channels 0xF8, 0xFC and 0xF8, so in 16-bit form every bit of red, green and blue
    // is set and it gives 0xFFFF.
    const ARGB_COLOUR a = make_colour(0x11, 0xF8, 0xFC, 0xF8), b = make_colour(0x22, 0x01, 0x02, 0x03);
    const ARGB_COLOUR c = make_colour(0x33, 0x10, 0x20, 0x30), d = make_colour(0x44, 0x80, 0x40, 0x08);
    IMAGE image;
    fill_pixels(image, 2, 2, {a, b, c, d});   // a b / c d
    // The reference for layout 0: the same pixel with its red and blue bytes swapped.
    auto swapped = colour_red_blue_swapped;
    // A pitch of 0xFFFF packs rows at the image width. Direction -1 writes the bottom row first.
    // Layouts 0 and 9 both give red-blue swapped pixels. Layout 2 packs 5, 6 and 5 bits: c (0x10,
    // 0x20, 0x30) gives 2 << 11 | 8 << 5 | 6 = 0x1106. Rotating a b / c d clockwise gives c a / d
    // b. With a pitch of 3, the third word of each row is left untouched.
    struct CASE
    {
        const char* what;
        INT_U16 pitch;
        INT_S8 direction;
        INT_U8 layout;
        INT_U8 rotate;
        std::vector<INT_U32> expected;
    } cases[] = {
        {"as stored", 0xFFFF, 1, 1, 0, {a, b, c, d}},
        {"swapped", 0xFFFF, 1, 0, 0, {swapped(a), swapped(b), swapped(c), swapped(d)}},
        {"unknown layout is swapped", 0xFFFF, 1, 9, 0, {swapped(a), swapped(b), swapped(c), swapped(d)}},
        {"bytes reversed", 0xFFFF, 1, 3, 0, {__builtin_bswap32(a), __builtin_bswap32(b), __builtin_bswap32(c),
                                             __builtin_bswap32(d)}},
        {"16-bit", 0xFFFF, 1, 2, 0, {0xFFFF, 0x0000, 0x1106, 0x8201}},
        {"bottom up", 0xFFFF, -1, 1, 0, {c, d, a, b}},
        {"rotated clockwise", 0xFFFF, 1, 1, 1, {c, a, d, b}},
        {"pitch 3", 3, 1, 1, 0, {a, b, 0xEEEEEEEE, c, d, 0xEEEEEEEE}},
        {"pitch 3 bottom up", 3, -1, 1, 0, {c, d, 0xEEEEEEEE, a, b, 0xEEEEEEEE}},
    };
    for (const CASE& k : cases)
    {
        SCOPED_TRACE(k.what);
        std::vector<INT_U32> out(k.expected.size(), 0xEEEEEEEE);
        // out starts full of 0xEEEEEEEE, so any word export_pixels skips shows up in the
        // comparison.
        image.export_pixels(out.data(), k.pitch, k.direction, k.layout, k.rotate);
        EXPECT_EQ(out, k.expected);
    }
    // A non-square image rotated: 3 x 1 becomes 1 x 3.
    IMAGE row;
    fill_pixels(row, 3, 1, {a, b, c});
    std::vector<INT_U32> out(3, 0);
    // Rotated, the 3 x 1 row becomes a 1 x 3 column. Its words come out in the same order, a, b,
    // c, because each row of the rotated image holds one pixel.
    row.export_pixels(out.data(), 0xFFFF, 1, 1, 1);
    EXPECT_EQ(out, (std::vector<INT_U32>{a, b, c}));
}

} // namespace
