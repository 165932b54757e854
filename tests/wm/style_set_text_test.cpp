/*
 * Checks the text form of a WM_STYLE_SET: write_text puts each field out as a key line followed by
 * a tab-indented value line, and read_text parses such files back into the set. Tests compose
 * input files from ordered key/value lists built with required_entries, with, without and
 * file_text. They compare whole sets through the binary record from put_to_data_device. The
 * fixture makes a "skin" folder in a temporary tree. Its read and write helpers bind a CONFIG_FILE
 * for style.ss to that folder, so a test can write, parse the result with written_values, and read
 * it back. style_image_load_flags is set to 1 before and after every test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/config_file.h"
#include "folder_helpers.h"
#include "memory_device.h"
#include "platform/linux/file_system.h"
#include "style_images.h"
#include "test_support.h"
#include "wm/style_set.h"

namespace
{

// Every key the writer produces, in its order.
const std::vector<std::string>& all_keys()
{
    // Built once on first use. Within each flag group the keys follow the bit order noted beside
    // them rather than rising bit numbers, so comparing against this list also checks that order.
    static const std::vector<std::string> keys = {
        "name", "image_filename", "image_path", "shading_type", "fg_colour", "bg_colour", "fading_colour",
        "highlight_colour", "highlight_text_colour", "active_colour", "active_text_colour", "shading_base_colour",
        "mouse_over_colour", "mouse_over_text_colour", "flashing_colour", "flashing_text_colour",
        "disabled_colour", "disabled_text_colour", "underline_colour", "visible", "shading_flags", "font_id",
        "font_x_sz", "font_y_sz", "font_name", "border_left_gap", "border_right_gap", "border_top_gap",
        "border_bottom_gap", "cell_left_gap", "cell_right_gap", "cell_top_gap", "cell_bottom_gap", "x_spacing",
        "y_spacing", "scrollbar_button_width", "scrollbar_slider_width", "grid_scrollbar_width",
        "grid_two_tone_value",
        // ssf: bits 0-7, 20, 21, 8-19, 22
        "ssf_draw_border", "ssf_indent_border", "ssf_outstanding_border", "ssf_hfading", "ssf_vfading",
        "ssf_darkened_background", "ssf_left_justify_text", "ssf_right_justify_text", "ssf_top_align_text",
        "ssf_bottom_align_text", "ssf_use_text_colour_for_outline", "ssf_shadow_text", "ssf_inset_text",
        "ssf_chiseled_text", "ssf_disabled", "ssf_icon_left", "ssf_icon_right", "ssf_icon_top", "ssf_icon_bottom",
        "ssf_icon_attach_to_text", "ssf_wrap_text", "ssf_dont_resize_image", "ssf_reflect_text",
        // ssef: bits 0-18, 25, 26, 27, 19-24
        "ssef_invert_vfading_on_press", "ssef_indent_when_active", "ssef_left_arrow", "ssef_right_arrow",
        "ssef_up_arrow", "ssef_down_arrow", "ssef_auto_depress", "ssef_auto_actiavte", "ssef_dont_mask_click",
        "ssef_sb_horizontal", "ssef_sb_with_buttons", "ssef_te_password", "ssef_grid_fix_top_row",
        "ssef_grid_two_tone", "ssef_grid_type_lines", "ssef_grid_type_cells", "ssef_grid_scroll_by_line",
        "ssef_grid_no_scrollbar", "ssef_grid_only_draw_used_lines", "ssef_grid_dont_shorten_scrollbar",
        "ssef_grid_dont_pad_odd_space", "ssef_grid_underline_y_spacing", "ssef_pb_only_draw_bar",
        "ssef_pb_vertical", "ssef_pb_no_shading", "ssef_pb_position_text_on_bar", "ssef_pb_draw_alt_percentage",
        "ssef_fm_hide_scrolling_arrows",
        // sssf: bits 0-7
        "sssf_retain_width", "sssf_retain_left_border", "sssf_retain_right_border", "sssf_retain_x_font_size",
        "sssf_retain_height", "sssf_retain_top_border", "sssf_retain_bottom_border", "sssf_retain_y_font_size",
    };
    return keys;
}

// A vector rather than a map keeps entries in the order they become lines. The tests need that
// when a key is missing or must come after another one.
typedef std::vector<std::pair<std::string, std::string>> ENTRIES;

// The keys a file must hold, with plain values.
ENTRIES required_entries()
{
    // Every composed file starts from these keys. Colours are written alpha, red, green, blue, so
    // "#FF0000FF" reads back as the stored word 0xFFFF0000. The "3" on every gap lets a test see
    // that a gap was read.
    ENTRIES e = {{"image_filename", ""}, {"image_path", "$APP"}, {"shading_type", "3"},
                 {"fg_colour", "#FF000000"}, {"bg_colour", "#FFFFFFFF"}, {"fading_colour", "#00000000"},
                 {"highlight_colour", "#FF00FF00"}, {"highlight_text_colour", "#FF0000FF"},
                 {"active_colour", "#FFFF0000"}, {"visible", "0"}, {"shading_flags", "15"}, {"font_id", "2"},
                 {"font_x_sz", "8"}, {"font_y_sz", "16"}};
    for (const char* key : {"border_left_gap", "border_right_gap", "border_top_gap", "border_bottom_gap",
                            "cell_left_gap", "cell_right_gap", "cell_top_gap", "cell_bottom_gap", "x_spacing",
                            "y_spacing", "scrollbar_button_width", "scrollbar_slider_width", "grid_scrollbar_width",
                            "grid_two_tone_value"})
        e.push_back({key, "3"});
    return e;
}

// Takes its own copy and drops every entry with the key, duplicates included. An absent key
// returns the list unchanged.
ENTRIES without(ENTRIES e, const std::string& key)
{
    for (size_t i = 0; i < e.size(); i++)
        if (e[i].first == key)
            e.erase(e.begin() + (long)i--);
    return e;
}

// An entry already in the list is removed and appended, so an overridden key moves to the end of
// the file. For example, with(required_entries(), {{"fg_colour", "#FF123456"}}) makes fg_colour
// the last line. Entries in more keep their own order, which the flag tests use to put one key
// after another.
ENTRIES with(ENTRIES e, const ENTRIES& more)
{
    for (const auto& entry : more)
    {
        e = without(e, entry.first);
        e.push_back(entry);
    }
    return e;
}

// Starts with a comment line, then writes each key on its own line with its value on the next,
// after a tab. For example, {"visible", "0"} becomes "visible\n\t0\n".
std::string file_text(const ENTRIES& entries)
{
    std::string text = "# style set\n";
    for (const auto& e : entries)
        text += e.first + "\n\t" + e.second + "\n";
    return text;
}

// The stored record: equal records mean equal stored fields.
std::vector<INT_U8> record_of(WM_STYLE_SET& s)
{
    MEMORY_DEVICE out;
    // EXPECT rather than ASSERT, so a failed put is reported while the bytes gathered so far are
    // still returned for the comparison.
    EXPECT_TRUE(s.put_to_data_device(&out));
    return out.bytes;
}

class StyleSetText : public ::testing::Test
{
protected:
    TEMP_TREE tree;
    // Built from tree, so it must stay declared after it: members are constructed in declaration
    // order and destroyed in reverse.
    SEAM_SCOPE seams{tree};
    FOLDER folder;

    void SetUp() override
    {
        tree.make_folder("skin");
        // A failed ASSERT in SetUp ends the test before its body runs if the skin folder cannot be
        // opened.
        ASSERT_TRUE(folder_set_if_directory(&folder, tree.sub("skin").c_str()));
        // Set to 1 both here and in TearDown, so a test that changes it leaves no other value for
        // the next test.
        style_image_load_flags = 1;
    }
    void TearDown() override { style_image_load_flags = 1; }

    // Writes the text as skin/style.ss and reads it back through a CONFIG_FILE bound to the skin
    // folder. give_folder only decides whether read_text also gets that folder as its last
    // argument, which changes how $HERE expands.
    INT_U8 read(WM_STYLE_SET* set, const std::string& text, bool give_folder = true,
                STYLE_FONT_READ_CALLBACK callback = nullptr, void* context = nullptr)
    {
        tree.write_file("skin/style.ss", text);
        CONFIG_FILE file("style.ss", 1);
        file.folder = folder;
        return set->read_text(&file, callback, context, give_folder ? &folder : nullptr);
    }
    INT_U8 write(WM_STYLE_SET* set, bool give_folder = true, STYLE_FONT_WRITE_CALLBACK callback = nullptr,
                 void* context = nullptr)
    {
        CONFIG_FILE file("style.ss", 1);
        file.folder = folder;
        // The written text lands in skin/style.ss, where written_values and tree.read_file pick it
        // up.
        return set->write_text(&file, callback, context, give_folder ? &folder : nullptr);
    }
    // key -> value of the written file, and the keys in file order.
    std::map<std::string, std::string> written_values(std::vector<std::string>* order = nullptr)
    {
        std::map<std::string, std::string> values;
        // Expects the shape write_text produces: no header line, each key on one line and its
        // value on the next after a single tab, which key_end + 2 skips. For "name\n\tBlue\n" the
        // key is "name" and the value "Blue". A repeated key keeps its last value in the map but
        // appears twice in order.
        const std::string text = tree.read_file("skin/style.ss");
        size_t at = 0;
        while (at < text.size())
        {
            const size_t key_end = text.find('\n', at);
            const size_t value_end = text.find('\n', key_end + 1);
            const std::string key = text.substr(at, key_end - at);
            values[key] = text.substr(key_end + 2, value_end - key_end - 2);
            if (order != nullptr)
                order->push_back(key);
            at = value_end + 1;
        }
        return values;
    }
};

// Every field away from its reset value.
void fill_every_field(WM_STYLE_SET* s)
{
    strcpy(s->image_path, "$APP");
    s->set_image_filename("nothing_here");
    s->set_name("Blue");
    s->shading_type = 9;
    ARGB_COLOUR* colours[] = {&s->fg_colour, &s->bg_colour, &s->fading_colour, &s->highlight_colour,
                              &s->highlight_text_colour, &s->active_colour, &s->active_text_colour,
                              &s->shading_base_colour, &s->mouse_over_colour, &s->mouse_over_text_colour,
                              &s->flashing_colour, &s->flashing_text_colour, &s->disabled_colour,
                              &s->disabled_text_colour, &s->underline_colour};
    // Gives every colour a different value: the first is 0x80102030, the second 0x81112131, each
    // step adding one to every byte.
    for (int i = 0; i < 15; i++)
        *colours[i] = 0x80102030u + (INT_U32)i * 0x01010101u;
    s->visible = 200;
    // 0x7FFFFF sets bits 0-22 and 0xFFFFFFF sets bits 0-27, one bit for each of the 23 ssf and 28
    // ssef keys. 0x11 sets only bits 0 and 4 of sssf.
    s->ssf = 0x7FFFFF;
    s->ssef = 0xFFFFFFF;
    s->sssf = 0x11;
    s->shading_flags = 0x80F3;
    s->font_id = 12;
    s->font_x_sz = 7;
    // 40000 here and 0x8000 for border_top_gap lie above the signed 16-bit range, so the round
    // trip checks that such values come back unchanged.
    s->font_y_sz = 40000;
    s->border_left_gap = 1;
    s->border_right_gap = 2;
    s->border_top_gap = 0x8000;
    s->border_bottom_gap = 4;
    s->cell_left_gap = 5;
    s->cell_right_gap = 6;
    s->cell_top_gap = 7;
    s->cell_bottom_gap = 8;
    s->x_spacing = 9;
    s->y_spacing = 10;
    s->scrollbar_button_width = 11;
    s->scrollbar_slider_width = 12;
    s->grid_scrollbar_width = 13;
    s->grid_two_tone_value = 14;
}

}   // namespace

TEST_F(StyleSetText, WriteThenReadRestoresEveryField)
{
    // Runs once with a freshly constructed set and once with every field changed. Each pass writes
    // without the folder argument and reads the same file back.
    for (bool changed : {false, true})
    {
        WM_STYLE_SET source;
        if (changed)
            fill_every_field(&source);
        ASSERT_EQ(write(&source, false), 1);
        WM_STYLE_SET back;
        // Preset so that equal records show the read overwrote this field rather than keeping an
        // earlier value.
        back.fg_colour = 0x12345678;
        ASSERT_EQ(read(&back, tree.read_file("skin/style.ss"), false), 1) << changed;
        // Comparing the binary records checks every stored field at once without naming each one.
        EXPECT_EQ(record_of(back), record_of(source)) << changed;
        if (!changed)
        {
            // A fresh set writes its unset numbers as -1, its empty strings as empty values, and
            // bg_colour as opaque black "#FF000000".
            const auto values = written_values();
            EXPECT_EQ(values.at("font_id"), "-1");
            EXPECT_EQ(values.at("font_x_sz"), "-1");
            EXPECT_EQ(values.at("border_left_gap"), "-1");
            EXPECT_EQ(values.at("cell_bottom_gap"), "-1");
            EXPECT_EQ(values.at("name"), "");
            EXPECT_EQ(values.at("font_name"), "");
            EXPECT_EQ(values.at("bg_colour"), "#FF000000");
        }
    }
}

TEST_F(StyleSetText, WriterProducesEveryKeyInOrder)
{
    WM_STYLE_SET set;
    ASSERT_EQ(write(&set), 1);
    std::vector<std::string> order;
    written_values(&order);
    // Equality with all_keys also shows that each key is written exactly once and that nothing
    // precedes the first key.
    EXPECT_EQ(order, all_keys());
}

TEST_F(StyleSetText, ColoursAreWrittenAlphaRedGreenBlue)
{
    WM_STYLE_SET set;
    set.fg_colour = 0xFF563412;   // red 0x12, green 0x34, blue 0x56
    set.bg_colour = 0xFF0000FF;   // opaque red
    ASSERT_EQ(write(&set), 1);
    const auto values = written_values();
    // The text reverses the three colour bytes of the stored word while keeping alpha first, and
    // the read below reverses them again.
    EXPECT_EQ(values.at("fg_colour"), "#FF123456");
    EXPECT_EQ(values.at("bg_colour"), "#FFFF0000");

    WM_STYLE_SET back;
    ASSERT_EQ(read(&back, file_text(with(required_entries(), {{"fg_colour", "#FF123456"}}))), 1);
    EXPECT_EQ(back.fg_colour, 0xFF563412u);
}

TEST_F(StyleSetText, RequiredKeysAloneLeaveTheOthersAtTheirDefaults)
{
    WM_STYLE_SET set;
    set.set_name("kept");
    set.underline_colour = 0xFFFFFFFF;
    set.flashing_colour = 0xFFFFFFFF;
    set.ssf = 0xFF;
    set.ssef = 0xFF;
    set.sssf = 0;
    ASSERT_EQ(read(&set, file_text(required_entries())), 1);
    // Of the fields preset above, only name keeps its value when its key is absent. The absent
    // colours and flag words return to their reset values: 0 for ssf and ssef, 0xEE for sssf.
    EXPECT_STREQ(set.name, "kept");
    // An empty image_filename value leaves no filename string at all rather than an empty one.
    EXPECT_EQ(set.image_filename, nullptr);
    EXPECT_STREQ(set.image_path, "$APP");
    EXPECT_EQ(set.shading_type, 3u);
    EXPECT_EQ(set.fg_colour, 0xFF000000u);
    EXPECT_EQ(set.highlight_colour, 0xFF00FF00u);
    EXPECT_EQ(set.highlight_text_colour, 0xFFFF0000u);
    EXPECT_EQ(set.underline_colour, 0u);
    EXPECT_EQ(set.flashing_colour, 0u);
    EXPECT_EQ(set.visible, 0);
    EXPECT_EQ(set.shading_flags, 15);
    EXPECT_EQ(set.font_id, 2);
    EXPECT_EQ(set.font_y_sz, 16);
    EXPECT_EQ(set.grid_two_tone_value, 3);
    EXPECT_EQ(set.ssf, 0u);
    EXPECT_EQ(set.ssef, 0u);
    EXPECT_EQ(set.sssf, 0xEE);
}

TEST_F(StyleSetText, FlagKeysAndTheirOlderForms)
{
    struct CASE
    {
        const char* what;
        ENTRIES extra;
        INT_U32 ssf, ssef;
        INT_U8 sssf;
    };
    // drawing_flags carries ssf in its low 16 bits and ssef in its high 16, so 0x00050005 gives 5
    // to each. A single flag key counts only the low byte of its number, so 256 clears the bit and
    // -7 (byte 0xF9) sets it. Old ssf_ spellings map onto ssef bits: ssf_auto_actiavte is bit 7
    // (0x80), and ssf_sb_horizontal (bit 9) with ssf_grid_type_cells (bit 15) make 0x8200.
    const CASE cases[] = {
        {"drawing_flags alone", {{"drawing_flags", std::to_string(0x00050005)}}, 5, 5, 0xEE},
        {"a flag key after drawing_flags", {{"drawing_flags", "5"}, {"ssf_draw_border", "0"}}, 4, 0, 0xEE},
        {"old key alone", {{"ssf_auto_actiavte", "1"}}, 0, 0x80, 0xEE},
        {"old and new key clash", {{"ssf_auto_actiavte", "1"}, {"ssef_auto_actiavte", "0"}}, 0, 0, 0xEE},
        {"old grid key", {{"ssf_grid_type_cells", "1"}, {"ssf_sb_horizontal", "1"}}, 0, 0x8200, 0xEE},
        {"256 clears the bit", {{"drawing_flags", "1"}, {"ssf_draw_border", "256"}}, 0, 0, 0xEE},
        {"any non-zero byte sets it", {{"ssf_reflect_text", "-7"}, {"ssef_grid_underline_y_spacing", "2"}},
         0x400000, 0x8000000, 0xEE},
        {"scale flags", {{"sssf_retain_width", "1"}, {"sssf_retain_y_font_size", "0"}}, 0, 0, 0x6F},
        {"a non-number leaves the bit", {{"ssf_wrap_text", "yes"}, {"sssf_retain_height", "no"}}, 0, 0, 0xEE},
    };
    // Each case starts from a fresh set, so ssf and ssef begin at 0 and sssf at 0xEE.
    for (const CASE& c : cases)
    {
        WM_STYLE_SET set;
        ASSERT_EQ(read(&set, file_text(with(required_entries(), c.extra))), 1) << c.what;
        // Later keys act on what earlier ones set: drawing_flags 5 followed by ssf_draw_border 0
        // clears bit 0 and leaves 4. In the clash case, the ssef_ key written after the ssf_ one
        // leaves the bit clear.
        EXPECT_EQ(set.ssf, c.ssf) << c.what;
        EXPECT_EQ(set.ssef, c.ssef) << c.what;
        // From 0xEE, retain_width sets bit 0 (0xEF) and retain_y_font_size clears bit 7, leaving
        // 0x6F.
        EXPECT_EQ(set.sssf, c.sssf) << c.what;
    }
}

TEST_F(StyleSetText, HerePathsFollowTheFolder)
{
    tree.make_folder("skin/images");
    FOLDER images;
    ASSERT_TRUE(folder_set_if_directory(&images, tree.sub("skin/images").c_str()));
    char expected[FOLDER_PATH_SIZE];
    images.get_path_text(expected);

    const std::string text = file_text(with(required_entries(), {{"image_path", "$HERE/images"}}));
    WM_STYLE_SET set;
    ASSERT_EQ(read(&set, text), 1);
    EXPECT_STREQ(set.image_path, expected);
    // Without the folder argument, $HERE does not use the file's folder and expands to
    // "$APP_DATA/config" instead.
    ASSERT_EQ(read(&set, text, false), 1);
    EXPECT_STREQ(set.image_path, "$APP_DATA/config");

    // Written relative to the folder, read back to the same image folder.
    strcpy(set.image_path, expected);
    // An absolute path under the folder is written back with a $HERE prefix. Reading that with the
    // folder restores the same absolute path.
    ASSERT_EQ(write(&set), 1);
    EXPECT_EQ(written_values().at("image_path").rfind("$HERE", 0), 0u) << written_values().at("image_path");
    WM_STYLE_SET back;
    ASSERT_EQ(read(&back, tree.read_file("skin/style.ss")), 1);
    EXPECT_STREQ(back.image_path, expected);
}

TEST_F(StyleSetText, ImagesLoadFromTheFolderJustRead)
{
    STYLE_IMAGE_FOLDER images;
    images.write_solid("knob", 2, 2, 0xFF00FF00);
    images.write_solid("knob_over", 2, 2, 0xFF00FF00);
    WM_STYLE_SET set;
    // image_path holds the absolute path of a folder the helper made, with the images "knob" and
    // "knob_over" in it.
    ASSERT_EQ(read(&set, file_text(with(required_entries(),
                                        {{"image_filename", "knob"}, {"image_path", images.path_text}}))),
              1);
    // Loading happens during the read. The base slot takes "knob" and the over slot "knob_over",
    // while the up slot, with no image written for it, stays empty.
    EXPECT_EQ(set.images_loaded(), 1);
    EXPECT_NE(set.state_images[STYLE_IMAGE_BASE], nullptr);
    EXPECT_NE(set.state_images[STYLE_IMAGE_OVER], nullptr);
    EXPECT_EQ(set.state_images[STYLE_IMAGE_UP], nullptr);
}

TEST_F(StyleSetText, UnknownPathVariableLoadsNoImages)
{
    WM_STYLE_SET set;
    ASSERT_EQ(read(&set, file_text(with(required_entries(),
                                        {{"image_filename", "knob"}, {"image_path", "$NO_SUCH_VARIABLE/img"}}))),
              1);
    // An unknown variable is kept as written. images_loaded still reports 1 although every state
    // slot stays empty.
    EXPECT_STREQ(set.image_path, "$NO_SUCH_VARIABLE/img");
    EXPECT_EQ(set.images_loaded(), 1);
    for (IMAGE_SET* slot : set.state_images)
        EXPECT_EQ(slot, nullptr);
}

TEST_F(StyleSetText, MissingRequiredKeyStopsTheReading)
{
    WM_STYLE_SET set;
    set.visible = 7;
    set.border_left_gap = 99;
    set.sssf = 0;
    const ENTRIES entries = with(without(required_entries(), "visible"), {{"ssf_wrap_text", "1"}});
    EXPECT_EQ(read(&set, file_text(entries)), 0);
    // Read before the gap: updated; from "visible" on: untouched.
    EXPECT_EQ(set.shading_type, 3u);
    EXPECT_EQ(set.fg_colour, 0xFF000000u);
    EXPECT_EQ(set.visible, 7);
    EXPECT_EQ(set.border_left_gap, 99);
    EXPECT_EQ(set.ssf, 0u);
    // sssf was preset to 0 yet reads as 0xEE, so the flag words are reset before any key is read,
    // even when the read then fails. ssf stays 0 because ssf_wrap_text, moved to the end by
    // with(), is never reached.
    EXPECT_EQ(set.sssf, 0xEE);

    // Each of these keys, including the first and the last required one, fails the read on its own
    // when left out.
    for (const char* key : {"image_filename", "image_path", "shading_type", "active_colour", "font_id",
                            "grid_two_tone_value"})
    {
        WM_STYLE_SET other;
        EXPECT_EQ(read(&other, file_text(without(required_entries(), key))), 0) << key;
    }
    WM_STYLE_SET none;
    CONFIG_FILE missing("no_such.ss", 1);
    missing.folder = folder;
    // A file that does not exist also makes the read return 0.
    EXPECT_EQ(none.read_text(&missing, nullptr, nullptr, nullptr), 0);
}

TEST_F(StyleSetText, HostileValuesReadWithoutHarm)
{
    std::string binary;
    // Every byte value except the two line-break characters, so the value stays on one line of the
    // file.
    for (int c = 1; c < 256; c++)
        if (c != '\n' && c != '\r')
            binary += (char)c;
    // 1023 characters, kept whole by name, image_filename and image_path below.
    const std::string long_value(1023, 'q');
    const ENTRIES hostile = {
        {"name", long_value},          {"image_filename", long_value}, {"image_path", long_value},
        {"shading_type", "not a number"}, {"fg_colour", "#zz"},      {"bg_colour", binary},
        {"visible", "99999999999999"}, {"font_id", binary},           {"font_x_sz", "-70000"},
        {"drawing_flags", "junk"},     {"ssf_draw_border", binary},   {"font_name", binary},
    };
    WM_STYLE_SET set;
    set.shading_type = 6;
    // None of these values stops the read. A present but unreadable number leaves the field as it
    // was, which the preset shading_type 6 shows.
    ASSERT_EQ(read(&set, file_text(with(required_entries(), hostile))), 1);
    EXPECT_EQ(strlen(set.name), 1023u);
    EXPECT_EQ(strlen(set.image_filename), 1023u);
    EXPECT_EQ(strlen(set.image_path), 1023u);
    // The long and binary paths find no images, yet images_loaded still reports 1.
    EXPECT_EQ(set.images_loaded(), 1);
    for (IMAGE_SET* slot : set.state_images)
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(set.shading_type, 6u);
    // Out-of-range numbers wrap rather than clamp: -70000 stored in 16 bits is 61072.
    EXPECT_EQ(set.font_x_sz, (INT_U16)-70000);

    WM_STYLE_SET binary_path;
    // Binary bytes in both the path and the filename still leave the read succeeding.
    ASSERT_EQ(read(&binary_path, file_text(with(required_entries(),
                                                {{"image_path", binary}, {"image_filename", binary}}))),
              1);
}

TEST_F(StyleSetText, FontCallbacksMapNamesAndNumbers)
{
    struct FONTS
    {
        static INT_S32 number(const char* name, void* context)
        {
            *static_cast<std::string*>(context) = name;
            return 0x109;   // the low 8 bits are kept
        }
        static const char* name(INT_S32 number, void* context)
        {
            *static_cast<INT_S32*>(context) = number;
            return number == 5 ? "Serif" : nullptr;
        }
    };
    WM_STYLE_SET set;
    std::string asked;
    ASSERT_EQ(read(&set, file_text(with(required_entries(), {{"font_name", "Sans Bold"}})), true, FONTS::number,
                   &asked),
              1);
    EXPECT_EQ(asked, "Sans Bold");
    // The callback's 0x109 becomes font_id 9, replacing the 2 given in the file.
    EXPECT_EQ(set.font_id, 9);
    // An empty name keeps the number as read.
    ASSERT_EQ(read(&set, file_text(with(required_entries(), {{"font_name", ""}})), true, FONTS::number, &asked),
              1);
    EXPECT_EQ(set.font_id, 2);

    INT_S32 given = 0;
    set.font_id = 5;
    ASSERT_EQ(write(&set, true, FONTS::name, &given), 1);
    // Writing passes font_id to the name callback, and a returned name becomes the font_name
    // value.
    EXPECT_EQ(given, 5);
    EXPECT_EQ(written_values().at("font_name"), "Serif");
    set.font_id = 0xFF;
    ASSERT_EQ(write(&set, true, FONTS::name, &given), 1);
    // font_id 0xFF reaches the callback as -1, and a null name is written as an empty value.
    EXPECT_EQ(given, -1);
    EXPECT_EQ(written_values().at("font_name"), "");
}

TEST_F(StyleSetText, StoreThatFailsEndsTheWriting)
{
    WM_STYLE_SET set;
    // A line break in a value is refused by the configuration file.
    set.set_image_filename("two\nlines");
    set.set_name("first");
    // name is written before image_filename, so the refused value stops the writing. Only the name
    // line is left in the file, and the result is 0.
    ASSERT_EQ(write(&set), 0);
    std::vector<std::string> order;
    written_values(&order);
    EXPECT_EQ(order, std::vector<std::string>{"name"});

    WM_STYLE_SET plain;
    CONFIG_FILE nowhere("style.ss", 1);
    nowhere.folder = folder_at(tree.sub("missing/folder"));
    // A configuration file whose folder does not exist also makes write_text return 0.
    EXPECT_EQ(plain.write_text(&nowhere, nullptr, nullptr, nullptr), 0);
}
