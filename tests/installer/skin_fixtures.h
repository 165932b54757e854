#pragma once
// Shared by the skin and patch tests: the toolkit state a skin (or a loaded
// package) changes, saved and put back, and small skin files made through the
// library's own writers.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config_file.h"
#include "core/data_file.h"
#include "database.h"
#include "platform/linux/file_system.h"
#include "graphics/image.h"
#include "memory_device.h"
#include "skin.h"
#include "test_support.h"
#include "wm/dialog.h"
#include "wm/file_select.h"
#include "wm/style_set.h"

// The four shared style sets, their filled flags, the dialog effects, the
// style image flags and the file chooser icons as they were; restored when
// the scope goes, so that a loaded skin does not leak into later tests.
class SKIN_GLOBALS_SCOPE
{
public:
    SKIN_GLOBALS_SCOPE()
    {
        for (int i = 0; i < 4; i++)
            saved_sets[i].copy(shared(i));
        button_filled = default_button_style_filled;
        dialog_filled = default_dialog_styles_filled;
        effects = default_dialog_effects;
        image_flags = style_image_load_flags;
        for (int i = 0; i < FILE_SELECT_ICON_COUNT; i++)
            set_skin_image_from(&icons[i], &file_select_icons[i]);
    }
    ~SKIN_GLOBALS_SCOPE()
    {
        for (int i = 0; i < 4; i++)
            shared(i)->copy(&saved_sets[i]);
        default_button_style_filled = button_filled;
        default_dialog_styles_filled = dialog_filled;
        default_dialog_effects = effects;
        style_image_load_flags = image_flags;
        for (int i = 0; i < FILE_SELECT_ICON_COUNT; i++)
            set_skin_image_from(&file_select_icons[i], &icons[i]);
    }
    SKIN_GLOBALS_SCOPE(const SKIN_GLOBALS_SCOPE&) = delete;
    SKIN_GLOBALS_SCOPE& operator=(const SKIN_GLOBALS_SCOPE&) = delete;

    // Frame, title, contents (the three dialog sets), then the button set.
    static WM_STYLE_SET* shared(int index)
    {
        WM_STYLE_SET* sets[] = {&default_dialog_frame_style, &default_dialog_title_style,
                                &default_dialog_contents_style, &default_button_style};
        return sets[index];
    }

private:
    WM_STYLE_SET saved_sets[4];
    INT_U8 button_filled = 0;
    INT_U8 dialog_filled = 0;
    DIALOG_EFFECTS effects{};
    INT_U8 image_flags = 1;
    IMAGE icons[FILE_SELECT_ICON_COUNT];
};

// A style set's stream record: two sets are equal when their records are.
inline std::vector<INT_U8> style_record(WM_STYLE_SET* set)
{
    MEMORY_DEVICE out;
    EXPECT_TRUE(set->put_to_data_device(&out));
    return out.bytes;
}

// An image of width x height filled with one colour.
inline void make_image(IMAGE* image, INT_S16 width, INT_S16 height, ARGB_COLOUR colour)
{
    image->create(width, height);
    image->clear(&colour, 1);
}

// Writes a ".ss" file with the reset values and the given foreground colour,
// a grey (red, green and blue equal, so the file's channel order does not
// matter). The text is made once by the library's writer and reused.
inline void write_style_file(const FOLDER& folder, const char* name, ARGB_COLOUR fg_colour)
{
    static std::string text;
    if (text.empty()) {
        TEMP_TREE scratch;
        FOLDER where;
        ASSERT_TRUE(folder_set_if_directory(&where, scratch.path().c_str()));
        WM_STYLE_SET set;
        set.fg_colour = 0xFF777777;
        CONFIG_FILE file("style.ss", 1);
        file.folder = where;
        ASSERT_EQ(1, set.write_text(&file, nullptr, nullptr, &where));
        text = scratch.read_file("style.ss");
    }
    ASSERT_EQ((fg_colour >> 16) & 0xFF, fg_colour & 0xFF) << "a grey keeps the test free of channel order";
    std::string copy = text;
    const std::string key = "fg_colour\n\t#FF777777";
    const size_t at = copy.find(key);
    ASSERT_NE(std::string::npos, at);
    char value[16];
    snprintf(value, sizeof value, "#%08X", (unsigned)fg_colour);
    copy.replace(at + key.size() - 9, 9, value);
    const std::string path = std::string(folder.path) + "/" + name;
    FILE* out = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, out) << path;
    fwrite(copy.data(), 1, copy.size(), out);
    fclose(out);
}

// Writes an image as a ".raw" file (byte-order byte, then the raw record).
inline void write_raw_image(const FOLDER& folder, const std::string& name, INT_S16 width, INT_S16 height,
                            ARGB_COLOUR colour)
{
    IMAGE image;
    make_image(&image, width, height, colour);
    DATA_FILE* file = open_data_file(folder, name.c_str(), 1, 255, false);
    ASSERT_NE(nullptr, file) << name;
    EXPECT_TRUE(image.put_to_data_device(file));
    EXPECT_TRUE(close_data_file(&file));
}

// The colour of an image's first pixel (0 for an empty image).
inline ARGB_COLOUR first_pixel(const IMAGE& image)
{
    return image.pixels != nullptr && image.width > 0 && image.height > 0 ? image.pixels[0] : 0;
}

// Every style-set file of a skin folder, its target and the colour the test
// skin gives it.
struct SKIN_STYLE_FILE
{
    const char* subfolder;
    const char* file;
    ARGB_COLOUR colour;
    WM_STYLE_SET* (*target)(DATABASE& db);
};

inline const std::vector<SKIN_STYLE_FILE>& skin_style_files()
{
    static const std::vector<SKIN_STYLE_FILE> files = {
        {"button", "button.ss", 0xFF010101, [](DATABASE&) { return &default_dialog_contents_style; }},
        {"button", "button_hints.ss", 0xFF020202, [](DATABASE&) { return &default_button_style; }},
        {"button", "menu_button.ss", 0xFF030303, [](DATABASE& db) { return &db.menu_button_style; }},
        {"menu", "menu_dropdown.ss", 0xFF040404, [](DATABASE& db) { return &db.menu_dropdown_style; }},
        {"menu", "menu_item.ss", 0xFF050505, [](DATABASE& db) { return &db.menu_item_style; }},
        {"menu", "menu_alt_item.ss", 0xFF060606, [](DATABASE& db) { return &db.menu_alt_item_style; }},
        {"check_box", "check_box.ss", 0xFF070707, [](DATABASE& db) { return &db.check_box_style; }},
        {"progress_bar", "progress_bar.ss", 0xFF080808, [](DATABASE& db) { return &db.progress_bar_style; }},
        {"progress_bar", "progress_bar_script.ss", 0xFF090909,
         [](DATABASE& db) { return &db.progress_bar_script_style; }},
        {"dialog", "background.ss", 0xFF0A0A0A, [](DATABASE&) { return &default_dialog_frame_style; }},
        {"dialog", "text.ss", 0xFF0B0B0B, [](DATABASE& db) { return &db.dialog_text_style; }},
        {"dialog", "title.ss", 0xFF0C0C0C, [](DATABASE&) { return &default_dialog_title_style; }},
        {"options", "options.ss", 0xFF0D0D0D, [](DATABASE& db) { return &db.options_style; }},
        {"text_win", "scrollbar.ss", 0xFF0E0E0E, [](DATABASE& db) { return &db.scrollbar_style; }},
        {"text_win", "text_title.ss", 0xFF0F0F0F, [](DATABASE& db) { return &db.text_title_style; }},
        {"text_win", "text.ss", 0xFF101010, [](DATABASE& db) { return &db.text_win_style; }},
        {"title", "title.ss", 0xFF111111, [](DATABASE& db) { return &db.title_style; }},
    };
    return files;
}

// The colour of icon i in the test skin.
inline ARGB_COLOUR skin_icon_colour(int i) { return 0xFF200000u + (ARGB_COLOUR)i; }

// Writes a test skin below root/name: the style files (when with_styles),
// every icon as a 2 x 1 image (when with_icons) and, when effects is not
// empty, "dialog_effects.cfg" with that text.
inline void write_test_skin(const TEMP_TREE& tree, const std::string& root, bool with_styles, bool with_icons,
                            const std::string& effects)
{
    tree.make_folder(root);
    if (with_styles)
        for (const SKIN_STYLE_FILE& file : skin_style_files()) {
            tree.make_folder(root + "/" + file.subfolder);
            FOLDER folder;
            ASSERT_TRUE(folder_set_if_directory(&folder, tree.sub(root + "/" + file.subfolder).c_str()));
            write_style_file(folder, file.file, file.colour);
        }
    if (with_icons) {
        tree.make_folder(root + "/icons");
        FOLDER folder;
        ASSERT_TRUE(folder_set_if_directory(&folder, tree.sub(root + "/icons").c_str()));
        for (int i = 0; i < DB_ICON_COUNT; i++)
            write_raw_image(folder, std::string(database_icon_names[i]) + ".raw", 2, 1, skin_icon_colour(i));
    }
    if (!effects.empty())
        tree.write_file(root + "/dialog_effects.cfg", effects);
}

// "dialog_effects.cfg" with every key.
inline const char* full_effects_text()
{
    return "flags\n\t4660\nopen_delay\n\t123\ndisplay_delay\n\t456\ndragging_alpha\n\t77\n"
           "progress_bar_animation_x_rate\n\t3\nprogress_bar_animation_y_rate\n\t4\n"
           "progress_bar_animation_update_rate\n\t50\n";
}
