// The skin stream: written and read back whole in either byte order, refused
// when cut anywhere, and written by -s under a temporary name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "graphics/image_cache.h"
#include "database.h"
#include "folder_helpers.h"
#include "installer_test_helpers.h"
#include "memory_device.h"
#include "skin.h"
#include "skin_fixtures.h"
#include "test_support.h"

namespace {

// A database whose skin fields all differ from the defaults, with the shared
// sets and effects set to match.
void fill_skin(DATABASE* db)
{
    for (int i = 0; i < 14; i++) {
        db->style_set_at(i)->fg_colour = 0xFF300000u + (ARGB_COLOUR)i;
        db->style_set_at(i)->border_left_gap = (INT_U16)(i + 1);
    }
    for (int i = 0; i < DB_ICON_COUNT; i++)
        make_image(&db->icons[i], (INT_S16)(1 + i % 3), 3, 0xFF400000u + (ARGB_COLOUR)i);
    WM_DIALOG::init_default_styles();   // else the first write fills them over these
    for (int i = 0; i < 4; i++)
        SKIN_GLOBALS_SCOPE::shared(i)->fg_colour = 0xFF500000u + (ARGB_COLOUR)i;
    default_dialog_effects = DIALOG_EFFECTS{0x1234, 11, 22, 33};
    db->progress_bar_animation_x_rate = 5;
    db->progress_bar_animation_y_rate = 6;
    db->progress_bar_animation_update_rate = 70;
}

// Puts the shared state back to fresh values, so that a read must restore it.
void scramble_shared()
{
    WM_STYLE_SET fresh;
    for (int i = 0; i < 4; i++)
        SKIN_GLOBALS_SCOPE::shared(i)->copy(&fresh);
    default_dialog_effects = DIALOG_EFFECTS{0, 0, 0, 0};
    default_button_style_filled = 0;
    for (IMAGE& icon : file_select_icons)
        icon.create(0, 0);
}

bool same_pixels(const IMAGE& a, const IMAGE& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (INT_S32 y = 0; y < a.height; y++)
        for (INT_S32 x = 0; x < a.width; x++)
            if (a.pixels[y * a.stride + x] != b.pixels[y * b.stride + x])
                return false;
    return true;
}

class SKIN_STREAM_TEST : public ::testing::Test
{
protected:
    // The skin stream carries the whole image cache: what earlier tests of the
    // process left in it (a page's skin pictures) would only lengthen the
    // stream, and the cut-anywhere test reads it once per byte.
    void SetUp() override
    {
        if (global_image_cache() != nullptr)
            global_image_cache()->purge();
    }

    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
    SKIN_GLOBALS_SCOPE globals;
};

TEST_F(SKIN_STREAM_TEST, WriteThenReadRestoresEverythingInEitherByteOrder)
{
    for (INT_U8 swap : {0, 1}) {
        std::unique_ptr<DATABASE> written(new DATABASE());
        fill_skin(written.get());
        std::vector<std::vector<INT_U8>> shared;
        for (int i = 0; i < 4; i++)
            shared.push_back(style_record(SKIN_GLOBALS_SCOPE::shared(i)));
        MEMORY_DEVICE device({}, swap);
        ASSERT_TRUE(write_skin(written.get(), &device));

        scramble_shared();
        std::unique_ptr<DATABASE> read(new DATABASE());
        device.position = 0;
        ASSERT_TRUE(read_skin(read.get(), &device)) << "swap " << (int)swap;
        EXPECT_EQ(device.bytes.size(), device.position) << "the whole stream is read";

        for (int i = 0; i < 14; i++)
            EXPECT_EQ(style_record(written->style_set_at(i)), style_record(read->style_set_at(i))) << "set " << i;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(shared[(size_t)i], style_record(SKIN_GLOBALS_SCOPE::shared(i))) << "shared set " << i;
        EXPECT_EQ(1, default_button_style_filled);
        for (int i = 0; i < DB_ICON_COUNT; i++)
            EXPECT_TRUE(same_pixels(written->icons[i], read->icons[i])) << database_icon_names[i];
        EXPECT_EQ(0x1234, default_dialog_effects.flags);
        EXPECT_EQ(11u, default_dialog_effects.open_delay);
        EXPECT_EQ(22u, default_dialog_effects.display_delay);
        EXPECT_EQ(33, default_dialog_effects.dragging_alpha);
        EXPECT_EQ(5, read->progress_bar_animation_x_rate);
        EXPECT_EQ(6, read->progress_bar_animation_y_rate);
        EXPECT_EQ(70, read->progress_bar_animation_update_rate);

        // The chooser's icons: disks from disk ... disk-windows, then the
        // parent folder, file and folder icons.
        for (int i = 0; i < 10; i++)
            EXPECT_TRUE(same_pixels(read->icons[11 + i], file_select_icons[i])) << "disk icon " << i;
        EXPECT_TRUE(same_pixels(read->icons[21], file_select_icons[FILE_SELECT_ICON_PARENT]));
        EXPECT_TRUE(same_pixels(read->icons[22], file_select_icons[FILE_SELECT_ICON_FILE]));
        EXPECT_TRUE(same_pixels(read->icons[23], file_select_icons[FILE_SELECT_ICON_FOLDER]));
    }
}

TEST_F(SKIN_STREAM_TEST, StreamCutAnywhereIsRefused)
{
    std::unique_ptr<DATABASE> db(new DATABASE());
    fill_skin(db.get());
    MEMORY_DEVICE device;
    ASSERT_TRUE(write_skin(db.get(), &device));
    const size_t size = device.bytes.size();

    for (size_t cut = 0; cut < size; cut++) {
        device.position = 0;
        device.moved = 0;
        device.fail_after = cut;
        ASSERT_FALSE(read_skin(db.get(), &device)) << "cut at " << cut << " of " << size;
        EXPECT_EQ(1, device.failure);
    }
    device.position = 0;
    device.moved = 0;
    device.fail_after = SIZE_MAX;
    EXPECT_TRUE(read_skin(db.get(), &device));
    // Short transfers that go on (a pipe) still read the whole stream.
    device.position = 0;
    device.piece = 5;
    EXPECT_TRUE(read_skin(db.get(), &device));
    EXPECT_EQ(size, device.position);
}

TEST_F(SKIN_STREAM_TEST, DeviceThatStopsWritingIsReported)
{
    std::unique_ptr<DATABASE> db(new DATABASE());
    fill_skin(db.get());
    MEMORY_DEVICE whole;
    ASSERT_TRUE(write_skin(db.get(), &whole));
    // Every record boundary and the bytes inside records alike.
    for (size_t limit = 0; limit < whole.bytes.size(); limit += 37) {
        MEMORY_DEVICE device;
        device.fail_after = limit;
        EXPECT_FALSE(write_skin(db.get(), &device)) << "stopped after " << limit;
    }
    MEMORY_DEVICE refusing;
    refusing.writable = false;
    EXPECT_FALSE(write_skin(db.get(), &refusing));
    EXPECT_FALSE(load_skin_from_executable(db.get()));
}

TEST_F(SKIN_STREAM_TEST, SkinFileReplacesTheOldOneOnlyWhenWhole)
{
    std::unique_ptr<DATABASE> db(new DATABASE());
    fill_skin(db.get());
    tree.write_file("out/skin.skn", "old contents");
    const FOLDER folder = existing_folder_at(tree.sub("out"));

    ASSERT_TRUE(write_skin_file(db.get(), folder, "skin.skn"));
    EXPECT_EQ(std::set<std::string>{"skin.skn"}, folder_names(tree.sub("out")));
    const std::string bytes = tree.read_file("out/skin.skn");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ('\0', bytes[0]) << "byte-order byte 0: native order";
    std::unique_ptr<DATABASE> read(new DATABASE());
    EXPECT_TRUE(load_data_file(folder, "skin.skn", 255, [&](DATA_FILE* file) {
        return read_skin(read.get(), file) && file->eof();
    }));
    EXPECT_EQ(0xFF300008u, read->progress_bar_style.fg_colour);

    // The temporary name taken by a folder: nothing is written, the file stays.
    tree.write_file("out/skin.skn", "old contents");
    tree.make_folder("out/skin.skn." + std::to_string(getpid()) + ".tmp");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(write_skin_file(db.get(), folder, "skin.skn"));
    EXPECT_EQ("Unable to create the skin file\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ("old contents", tree.read_file("out/skin.skn"));
}

// -s through the built installer: the skin of "$APPDATA/zeb" (the "data"
// folder beside the executable) written beside the executable.
TEST_F(SKIN_STREAM_TEST, SkinOptionWritesTheSkinOfAppDataZeb)
{
    write_test_skin(tree, "bin/data/zeb", true, true, full_effects_text());
    tree.write_file("bin/installer", read_whole_file(installer_program()));
    chmod(tree.sub("bin/installer").c_str(), 0755);
    tree.make_folder("home");

    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setenv("HOME", tree.sub("home").c_str(), 1);
        unsetenv("DISPLAY");
        alarm(30);
        const std::string program = tree.sub("bin/installer");
        execl(program.c_str(), program.c_str(), "-s", "out.skn", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(255, WEXITSTATUS(status));

    std::unique_ptr<DATABASE> read(new DATABASE());
    const FOLDER bin = existing_folder_at(tree.sub("bin"));
    ASSERT_TRUE(load_data_file(bin, "out.skn", 255, [&](DATA_FILE* file) {
        return read_skin(read.get(), file) && file->eof();
    })) << "the file holds one whole skin stream";
    for (const SKIN_STYLE_FILE& file : skin_style_files())
        EXPECT_EQ(file.colour, file.target(*read)->fg_colour) << file.subfolder << "/" << file.file;
    for (int i = 0; i < DB_ICON_COUNT; i++)
        EXPECT_EQ(skin_icon_colour(i), first_pixel(read->icons[i])) << database_icon_names[i];
    EXPECT_EQ(50, read->progress_bar_animation_update_rate);
    EXPECT_EQ(4660, default_dialog_effects.flags);
}

} // namespace
