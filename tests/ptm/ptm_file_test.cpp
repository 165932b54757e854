// The page tool manager file: round trips, older versions by their gates and
// damaged files.
#include <gtest/gtest.h>

#include <signal.h>
#include <algorithm>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "child_run.h"
#include "folder_helpers.h"
#include "core/data_file.h"
#include "graphics/image_cache.h"
#include "wm/list_box.h"
#include "wm/menu.h"
#include "ptm/ptm_area_info.h"
#include "ptm/ptm_dialog_info.h"
#include "ptm/ptm_object_info.h"
#include "ptm/ptm_page_info.h"
#include "ptm/ptm_resources.h"
#include "ptm_fixtures.h"

namespace {

class PtmFileTest : public PtmTest
{
};

// Files a save left beside its target.
int partial_files(const std::string& path)
{
    int count = 0;
    for (const std::string& name : folder_names(path))
        count += name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
    return count;
}

// The absolute path a path text names.
std::string resolved(const char* path_text)
{
    FOLDER folder;
    folder.set_path(path_text);
    return folder.path;
}

// The record's newest stored form: two records are equal when these are.
std::vector<INT_U8> stored_form(WM_PTM_APP_INFO& record)
{
    MEMORY_DEVICE device;
    EXPECT_TRUE(record.put_to_data_device(&device));
    return device.bytes;
}

// One of everything: every array, nested children, a type mask above 32 bits,
// a button word of 0 and one not 0, references to a style set and an image.
void fill_record(WM_PTM_APP_INFO& record)
{
    record.set_name("Demo");
    record.width = 1024;
    record.height = 700;
    record.fullscreen = 1;
    record.show_logo_flag = 1;
    record.option_1 = 0;
    record.option_2 = 5;
    record.setting_word = 77;
    record.frame_style = 3;
    record.fade_pages = 1;
    record.transition_time = 1234;
    record.default_app_value = 99;
    record.menu_popup_mode = 2;
    record.menu_effects = {0x21, 1, 2, 3};
    record.list_effects = {0x12, 4, 5, 6};
    record.dialog_effects = {0x400, 7, 8, 9};
    record.darken_behind_dialogs = 1;
    record.dialogs_draggable = 0;
    record.button_style.set_name("buttons");

    ASSERT_TRUE(record.add_style_set());
    ASSERT_TRUE(record.add_style_set());
    record.style_sets[0]->set_name("Alpha");
    record.style_sets[1]->set_name("Beta");
    ASSERT_TRUE(record.add_font());
    record.fonts[0]->set_file_name("a.ttf");
    ASSERT_TRUE(record.add_colour());
    record.colours[0]->colour = 0x80123456u;
    ASSERT_TRUE(record.add_image());
    ASSERT_TRUE(record.add_image());
    record.images[1]->set_file_name("b.png");
    ASSERT_TRUE(record.add_constant());
    record.constants[0]->value.set_from_text(&record.constants[0]->value.value, "text");

    ASSERT_TRUE(record.add_dialog());
    WM_PTM_DIALOG_INFO* dialog = record.dialogs[0];
    dialog->set_title("Title");
    ASSERT_TRUE(dialog->add_object(0x0000000100000002ull));
    dialog->objects[0].button_user_word = 0;
    dialog->objects[0].shared_style = record.style_sets[1];
    ASSERT_TRUE(dialog->add_object(2));
    dialog->objects[1].button_user_word = 0xCAFE;
    dialog->objects[1].image = record.images[1];

    ASSERT_TRUE(record.add_area());
    ASSERT_TRUE(record.add_area());
    WM_PTM_AREA_INFO& area = record.areas[1];
    area.x = 5;
    area.flags = 3;
    ASSERT_TRUE(area.add_page());
    WM_PTM_PAGE_INFO& page = area.pages[0];
    page.image = record.images[1];
    page.app_value = 4;
    page.text.set("page text");
    ASSERT_TRUE(page.add_object(0x10, 0));
    WM_PTM_OBJECT_INFO& top = page.objects[0];
    top.set_text("Hello");
    top.grid_style = record.style_sets[0];
    ASSERT_TRUE(top.add_child(2, 0));
    ASSERT_TRUE(top.children[0].add_child(8, 0x80000000u));
    top.children[0].children[0].creation_id = 12;
}

} // namespace

TEST_F(PtmFileTest, SavedFileStartsWithVersionAndFlagAndReadsBackEqual)
{
    // Files may be opened here: the style sets' image lookup mode follows the file.
    ptm_load_files = 1;
    for (INT_U8 with_cache : {0, 1}) {
        SCOPED_TRACE(with_cache);
        fill_record(*app);
        app->sort_style_sets();
        app->sort_images();
        const std::vector<INT_U8> before = stored_form(*app);
        ASSERT_TRUE(app->save(folder(), "ui.ptm", with_cache));
        const std::string file = tree.read_file("ui.ptm");
        ASSERT_GE(file.size(), 4u);
        EXPECT_EQ(file[0], 0);
        EXPECT_EQ(static_cast<INT_U8>(file[1]), 27);
        EXPECT_EQ(file[2], 0);
        EXPECT_EQ(file[3], static_cast<char>(with_cache));
        // No partial file is left beside it.
        EXPECT_EQ(partial_files(tree.path()), 0);

        app.reset();
        app = std::make_unique<WM_PTM_APP_INFO>();
        INT_U8 had_cache = 7;
        ASSERT_TRUE(app->load(folder(), "ui.ptm", &had_cache));
        EXPECT_EQ(had_cache, with_cache);
        EXPECT_EQ(style_image_load_flags, with_cache ? 8 : 1);
        EXPECT_EQ(app->loaded, 1);
        EXPECT_EQ(stored_form(*app), before);

        // References come back by position onto the new record's lists.
        ASSERT_EQ(app->dialog_count, 1);
        EXPECT_EQ(app->dialogs[0]->objects[0].type_flags, 0x0000000100000002ull);
        EXPECT_EQ(app->dialogs[0]->objects[0].button_user_word, 0u);
        EXPECT_EQ(app->dialogs[0]->objects[1].button_user_word, 0xCAFEu);
        EXPECT_EQ(app->dialogs[0]->objects[0].shared_style, app->find_style_set("Beta"));
        EXPECT_EQ(app->dialogs[0]->objects[1].image, app->images[1]);
        const WM_PTM_PAGE_INFO& page = app->areas[1].pages[0];
        EXPECT_EQ(page.image, app->images[1]);
        const MARN_STRING& deepest = page.objects[0].children[0].children[0].name;
        EXPECT_STREQ(deepest.text ? deepest.text : "", "Object 1");
        EXPECT_EQ(page.objects[0].children[0].children[0].type_flags, 0x8000000000000008ull);
        EXPECT_EQ(page.objects[0].grid_style, app->find_style_set("Alpha"));
        app->clear();
    }
    style_image_load_flags = 1;
}

// A constant whose type code names no type is stored in 5 bytes: a saved file
// made mostly of such short records must load again, not be refused as
// holding more records than its bytes allow.
TEST_F(PtmFileTest, ShortConstantRecordsSaveLoadAndSaveTheSame)
{
    struct CASE
    {
        const char* what;
        INT_S32 count;
        INT_S32 untyped;   // the first this many have type code 10, the rest are INT_U8
    } cases[] = {
        {"every constant untyped", 256, 256},
        {"three untyped among 8-byte records", 256, 3},
        {"one untyped constant", 1, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(app->set_constant_count(c.count));
        for (INT_S32 i = 0; i < c.count; ++i)
            app->constants[i]->value.set_type(i < c.untyped ? 10u : static_cast<INT_U32>(INT_U8_TYPE));
        ASSERT_TRUE(app->save(folder(), "ui.ptm", 0));
        app.reset();
        app = std::make_unique<WM_PTM_APP_INFO>();
        ASSERT_TRUE(app->load(folder(), "ui.ptm", nullptr));
        ASSERT_EQ(app->constant_count, c.count);
        // Loading sorts the records by name (all empty here), so the order of
        // the codes may change but not how many of each there are.
        INT_S32 untyped = 0;
        for (INT_S32 i = 0; i < c.count; ++i)
            untyped += app->constants[i]->value.type == 10;
        EXPECT_EQ(untyped, c.untyped);
        ASSERT_TRUE(app->save(folder(), "again.ptm", 0));
        EXPECT_EQ(tree.read_file("again.ptm").size(), tree.read_file("ui.ptm").size());
        app->clear();
    }
}

TEST_F(PtmFileTest, SwappedByteOrderFileReadsTheSameValues)
{
    write_ptm_file("plain.ptm", ptm_old_file(27));
    write_ptm_file("swapped.ptm", ptm_old_file(27, "", true), 1);
    ASSERT_TRUE(app->load(folder(), "plain.ptm"));
    const std::vector<INT_U8> plain = stored_form(*app);
    ASSERT_TRUE(app->load(folder(), "swapped.ptm"));
    EXPECT_EQ(stored_form(*app), plain);
    EXPECT_EQ(app->width, PTM_OLD_VALUES::width);
    EXPECT_EQ(app->transition_time, PTM_OLD_VALUES::transition);
    EXPECT_EQ(app->background_colour, 0xFF102030u);
}

// Every gate of the application, area, dialog and resource records, read from
// files written by the gates.
TEST_F(PtmFileTest, OlderVersionsReadByTheirGates)
{
    for (INT_U16 v : {0, 1, 7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 22, 23, 24, 25, 26, 27}) {
        SCOPED_TRACE(v);
        app.reset();
        app = std::make_unique<WM_PTM_APP_INFO>();
        write_ptm_file("old.ptm", ptm_old_file(v));
        ASSERT_TRUE(app->load(folder(), "old.ptm"));
        EXPECT_EQ(ptm_file_version, v);
        EXPECT_STREQ(app->name, "Old");
        EXPECT_EQ(app->width, PTM_OLD_VALUES::width);
        EXPECT_EQ(app->height, PTM_OLD_VALUES::height);
        EXPECT_EQ(app->frame_colour_2, 0xFF708090u);
        EXPECT_EQ(app->default_app_value, v >= 17 ? PTM_OLD_VALUES::app_value : 10u);
        EXPECT_EQ(app->show_logo_flag, v >= 8 ? 1 : 0);
        EXPECT_EQ(app->option_2, v >= 23 ? 2 : 1);
        EXPECT_EQ(app->setting_word, v >= 8 ? PTM_OLD_VALUES::setting : 200);
        EXPECT_EQ(app->frame_style, v >= 8  ? PTM_OLD_VALUES::frame_style
                                    : v >= 1 ? PTM_OLD_VALUES::old_frame_style
                                             : 6u);
        EXPECT_EQ(app->menu_popup_mode, v >= 8 ? PTM_OLD_VALUES::popup_mode : 0u);
        // Switches 1, 0, 1, 0 give slide-on-open and fade-in; delays stay the library's.
        EXPECT_EQ(app->menu_effects.flags, v >= 25 ? 0x33 : v >= 8 ? 0x11 : default_menu_effects.flags);
        EXPECT_EQ(app->list_effects.open_delay, v >= 25 ? 11u : default_list_effects.open_delay);
        EXPECT_EQ(app->dialog_effects.flags, v >= 25 ? 0x44 : default_dialog_effects.flags);
        EXPECT_EQ(app->live_dialog_drag, v >= 8 ? 0 : 1);
        EXPECT_EQ(app->dialogs_draggable, v >= 25 ? 0 : 1);
        EXPECT_EQ(app->darken_behind_dialogs, v >= 18 ? 1 : 0);
        EXPECT_EQ(app->grey_behind_dialogs, 0);
        if (v < 8) {
            EXPECT_EQ(app->dialog_style_1.bg_colour, 0xFF000001u);
            EXPECT_EQ(app->dialog_style_3.highlight_text_colour, 0xFF000008u);
            EXPECT_EQ(app->dialog_style_3.ssf, 1u);
        }

        EXPECT_EQ(app->style_set_count, v >= 8 ? 1 : 0);
        ASSERT_EQ(app->font_count, v >= 8 ? 1 : 0);
        if (v >= 8) {
            const WM_PTM_FONT_INFO* font = app->fonts[0];
            EXPECT_STREQ(font->name, "Sans");
            EXPECT_STREQ(font->file_name, "sans.ttf");
            if (v >= 16)
                EXPECT_STREQ(font->folder, "$DATA/other_fonts");
            else if (v >= 10)
                EXPECT_STREQ(resolved(font->folder).c_str(), MARN_TEST_DATA) << font->folder;
            else
                EXPECT_STREQ(font->folder, "$DATA/fonts");
            EXPECT_EQ(font->font_slot, 255);
            EXPECT_EQ(app->find_colour("Red")->colour, 0xFFFF0000u);
            char value[64];
            const WM_PTM_CONSTANT_INFO* constant = app->find_constant("Answer");
            ASSERT_NE(constant, nullptr);
            constant->value.to_text(&constant->value.value, value, sizeof value);
            EXPECT_STREQ(value, v >= 17 ? "forty-two" : "42");
        }
        ASSERT_EQ(app->dialog_count, v >= 24 ? 1 : 0);
        if (v >= 24) {
            EXPECT_STREQ(app->dialogs[0]->title, "Question");
            EXPECT_EQ(app->dialogs[0]->x, 0xFFFF);
            EXPECT_EQ(app->dialogs[0]->height, 120);
        }

        ASSERT_EQ(app->area_count, 1);
        const WM_PTM_AREA_INFO& area = app->areas[0];
        EXPECT_STREQ(area.name, "Main");
        EXPECT_EQ(area.width, 300);
        EXPECT_EQ(area.flags, 7u);
        ASSERT_EQ(area.page_count, 1);
        const WM_PTM_PAGE_INFO& page = area.pages[0];
        EXPECT_EQ(page.id, PTM_OLD_VALUES::page_id);
        EXPECT_STREQ(page.name, "Start");
        EXPECT_STREQ(page.text.text ? page.text.text : "", v >= 26 ? "second" : "");
        // Before 17 the page names its image file and gets a record of its own,
        // which survives the image records read after it (version 8 too).
        ASSERT_NE(page.image, nullptr);
        if (v < 17) {
            EXPECT_STREQ(page.image->name, "Page ff");
            EXPECT_STREQ(page.image->file_name, "back.png");
            EXPECT_EQ(app->image_count, v >= 8 ? 2 : 1);
        } else {
            EXPECT_STREQ(page.image->name, "Stored");
            EXPECT_EQ(app->image_count, 1);
        }
        EXPECT_EQ(app->find_image(page.image->name), page.image);
    }
}

TEST_F(PtmFileTest, OldPageWithoutImageNameAddsNoImageRecord)
{
    write_ptm_file("old.ptm", ptm_old_file(16, ""));
    ASSERT_TRUE(app->load(folder(), "old.ptm"));
    EXPECT_EQ(app->areas[0].pages[0].image, nullptr);
    EXPECT_EQ(app->image_count, 1);
}

namespace {

struct DAMAGE_CASE
{
    const char* what;
    std::vector<INT_U8> bytes;
};

std::vector<INT_U8> nested_objects(int depth)
{
    // A dialog whose object has a chain of children depth deep.
    WM_PTM_APP_INFO* owner = ptm_singleton;
    owner->clear();
    EXPECT_TRUE(owner->add_dialog());
    EXPECT_TRUE(owner->dialogs[0]->add_object(0x10));
    WM_PTM_OBJECT_INFO* at = &owner->dialogs[0]->objects[0];
    for (int i = 1; i < depth; ++i) {
        EXPECT_TRUE(at->add_child(0x10, 0));
        at = &at->children[0];
    }
    MEMORY_DEVICE device;
    EXPECT_TRUE(owner->save_to_device(&device, 0));
    owner->clear();
    return device.bytes;
}

} // namespace

TEST_F(PtmFileTest, DamagedFilesGiveFalseAndLeaveTheRecordUnloaded)
{
    const std::vector<INT_U8> good = ptm_old_file(27);
    std::vector<DAMAGE_CASE> cases;
    cases.push_back({"version 28", PTM_BYTES().u16(28).u8(0).bytes});
    {
        std::vector<INT_U8> body = good;
        body[0] = 28;
        cases.push_back({"version 28 before a good record", body});
    }
    cases.push_back({"empty", {}});
    cases.push_back({"name length 0xFFFFFFFF", PTM_BYTES().u16(27).u8(0).u32(0xFFFFFFFFu).raw("abc", 3).bytes});
    {
        // The record up to its style-set count, then a count of 2^32 - 1.
        WM_PTM_APP_INFO* owner = ptm_singleton;
        owner->clear();
        MEMORY_DEVICE device;
        ASSERT_TRUE(owner->save_to_device(&device, 0));
        std::vector<INT_U8> body = device.bytes;
        // Counts of the six arrays and areas are the last 7 u32 of an empty record.
        const size_t style_count_at = body.size() - 7 * 4;
        for (size_t i = 0; i < 4; ++i)
            body[style_count_at + i] = 0xFF;
        cases.push_back({"style-set count 2^32-1", body});
        std::vector<INT_U8> areas = device.bytes;
        for (size_t i = 0; i < 4; ++i)
            areas[areas.size() - 4 + i] = 0xFF;
        cases.push_back({"area count 2^32-1", areas});
    }
    cases.push_back({"objects nested 65 deep", nested_objects(65)});
    for (size_t length = 0; length < good.size(); ++length)
        cases.push_back({"truncated", std::vector<INT_U8>(good.begin(), good.begin() + static_cast<long>(length))});

    for (const DAMAGE_CASE& item : cases) {
        SCOPED_TRACE(std::string(item.what) + " at " + std::to_string(item.bytes.size()));
        app.reset();
        app = std::make_unique<WM_PTM_APP_INFO>();
        MEMORY_DEVICE device(item.bytes);
        EXPECT_FALSE(app->load_from_device(&device));
        EXPECT_EQ(app->loaded, 0);
    }

    // Through a real file too, for a handful of lengths.
    for (size_t length : {size_t(1), size_t(3), good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE(length);
        write_ptm_file("cut.ptm", std::vector<INT_U8>(good.begin(), good.begin() + static_cast<long>(length)));
        EXPECT_FALSE(app->load(folder(), "cut.ptm"));
        EXPECT_EQ(app->loaded, 0);
    }
    EXPECT_FALSE(app->load(folder(), "missing.ptm"));
}

TEST_F(PtmFileTest, NestingOfSixtyFourLevelsStillReads)
{
    MEMORY_DEVICE device(nested_objects(64));
    EXPECT_TRUE(app->load_from_device(&device));
}

TEST_F(PtmFileTest, IndexesOutOfRangeReadAsNone)
{
    // The page's stored image index is the u32 right after its name in the
    // fixture: replace index 0 by 99.
    std::vector<INT_U8> body = ptm_old_file(27);
    const std::string marker = std::string("\x05\0\0\0Start", 9);
    auto at = std::search(body.begin(), body.end(), marker.begin(), marker.end());
    ASSERT_NE(at, body.end());
    at += static_cast<long>(marker.size());
    *at = 99;
    MEMORY_DEVICE device(body);
    ASSERT_TRUE(app->load_from_device(&device));
    EXPECT_EQ(app->loaded, 1);
    EXPECT_EQ(app->areas[0].pages[0].image, nullptr);
}

// A save that cannot complete (the file-size limit stops it) reports false and
// leaves the file that was there byte for byte.
TEST_F(PtmFileTest, FailedSaveKeepsTheOldFile)
{
    tree.write_file("ui.ptm", "old contents");
    const std::string where = tree.path();
    CHILD_RUN run = run_in_child([&]() {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        FOLDER target;
        snprintf(target.path, sizeof target.path, "%s", where.c_str());
        fill_record(*ptm_singleton);
        return ptm_singleton->save(target, "ui.ptm", 0) ? 1 : 0;
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(tree.read_file("ui.ptm"), "old contents");
    EXPECT_EQ(partial_files(tree.path()), 0);
}
