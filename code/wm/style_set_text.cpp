// Style sets as ".ss" configuration files: one key per field and one per flag
// bit, written in a fixed order and read back in any order.
#include <cstdio>
#include <cstring>

#include "wm/style_set.h"

namespace
{

// Writes and reads a style set as keys in one CONFIG_FILE folder: texts, the image path, the
// shading type, colours as hex text, numbers for the other fields, and one 0/1 key per bit of ssf,
// ssef and sssf. READER turns a missing key into false, and WRITER stops at the first key it
// cannot store. read_text returns 0 when image_filename, image_path, the shading type, the first
// six colours, visible, shading_flags, the font fields or any gap is missing; flag keys are
// optional and are applied after the packed drawing_flags word. Optional callbacks map font ids to
// and from names. Each key's index in SSF_KEYS is its ssf bit.
const char* const SSF_KEYS[23] = {
    "ssf_draw_border",        "ssf_indent_border",   "ssf_outstanding_border",
    "ssf_hfading",            "ssf_vfading",         "ssf_darkened_background",
    "ssf_left_justify_text",  "ssf_right_justify_text",
    "ssf_use_text_colour_for_outline", "ssf_shadow_text", "ssf_inset_text",
    "ssf_chiseled_text",      "ssf_disabled",        "ssf_icon_left",
    "ssf_icon_right",         "ssf_icon_top",        "ssf_icon_bottom",
    "ssf_icon_attach_to_text", "ssf_wrap_text",      "ssf_dont_resize_image",
    "ssf_top_align_text",     "ssf_bottom_align_text", "ssf_reflect_text",
};
// The bits in the order the keys are written.
const INT_U8 SSF_ORDER[23] = {0, 1, 2, 3, 4, 5, 6, 7, 20, 21, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22};

// Each key's index is its ssef bit number.
const char* const SSEF_KEYS[28] = {
    "ssef_invert_vfading_on_press", "ssef_indent_when_active", "ssef_left_arrow",
    "ssef_right_arrow",             "ssef_up_arrow",           "ssef_down_arrow",
    "ssef_auto_depress",            "ssef_auto_actiavte",      "ssef_dont_mask_click",
    "ssef_sb_horizontal",           "ssef_sb_with_buttons",    "ssef_te_password",
    "ssef_grid_fix_top_row",        "ssef_grid_two_tone",      "ssef_grid_type_lines",
    "ssef_grid_type_cells",         "ssef_grid_scroll_by_line", "ssef_grid_no_scrollbar",
    "ssef_grid_only_draw_used_lines", "ssef_pb_only_draw_bar", "ssef_pb_vertical",
    "ssef_pb_no_shading",           "ssef_pb_position_text_on_bar", "ssef_pb_draw_alt_percentage",
    "ssef_fm_hide_scrolling_arrows", "ssef_grid_dont_shorten_scrollbar", "ssef_grid_dont_pad_odd_space",
    "ssef_grid_underline_y_spacing",
};
// This sets only the written order: bits 25 to 27 follow bit 18 and come before bit 19.
const INT_U8 SSEF_ORDER[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                               14, 15, 16, 17, 18, 25, 26, 27, 19, 20, 21, 22, 23, 24};

// Each key's index is its sssf bit number, and the keys are written in bit order.
const char* const SSSF_KEYS[8] = {
    "sssf_retain_width",      "sssf_retain_left_border", "sssf_retain_right_border", "sssf_retain_x_font_size",
    "sssf_retain_height",     "sssf_retain_top_border",  "sssf_retain_bottom_border", "sssf_retain_y_font_size",
};

// Keys of older files, read but never written, with their ssef bits.
struct OLD_KEY
{
    const char* key;
    INT_U8 bit;
};
// Applied before SSEF_KEYS, so a file with both an old and a new key for one bit ends with the new
// key's value. Bit 8 has no old key.
const OLD_KEY OLD_KEYS[15] = {
    {"ssf_invert_vfading_on_press", 0}, {"ssf_indent_when_active", 1}, {"ssf_left_arrow", 2},
    {"ssf_right_arrow", 3},             {"ssf_up_arrow", 4},           {"ssf_down_arrow", 5},
    {"ssf_auto_depress", 6},            {"ssf_auto_actiavte", 7},      {"ssf_sb_horizontal", 9},
    {"ssf_sb_with_buttons", 10},        {"ssf_te_password", 11},       {"ssf_grid_fix_top_row", 12},
    {"ssf_grid_two_tone", 13},          {"ssf_grid_type_lines", 14},   {"ssf_grid_type_cells", 15},
};

// Each key's index matches colour_field.
const char* const COLOUR_KEYS[15] = {
    "fg_colour",          "bg_colour",           "fading_colour",        "highlight_colour",
    "highlight_text_colour", "active_colour",    "active_text_colour",   "shading_base_colour",
    "mouse_over_colour",  "mouse_over_text_colour", "flashing_colour",   "flashing_text_colour",
    "disabled_colour",    "disabled_text_colour", "underline_colour",
};
// The first six colour keys, fg_colour to active_colour, must be present; a missing
// active_text_colour (index 6) just becomes 0.
constexpr int REQUIRED_COLOURS = 6;

// Each key's index matches gap_field.
const char* const GAP_KEYS[14] = {
    "border_left_gap",        "border_right_gap",       "border_top_gap",       "border_bottom_gap",
    "cell_left_gap",          "cell_right_gap",         "cell_top_gap",         "cell_bottom_gap",
    "x_spacing",              "y_spacing",              "scrollbar_button_width", "scrollbar_slider_width",
    "grid_scrollbar_width",   "grid_two_tone_value",
};

INT_U16* gap_field(WM_STYLE_SET* set, int index)
{
    INT_U16* const fields[14] = {
        &set->border_left_gap,  &set->border_right_gap, &set->border_top_gap,  &set->border_bottom_gap,
        &set->cell_left_gap,    &set->cell_right_gap,   &set->cell_top_gap,    &set->cell_bottom_gap,
        &set->x_spacing,        &set->y_spacing,        &set->scrollbar_button_width,
        &set->scrollbar_slider_width, &set->grid_scrollbar_width, &set->grid_two_tone_value,
    };
    return fields[index];
}

// Reading: each getter answers whether the key was there. A value that does not
// read as a number leaves the field as it was.
struct READER
{
    CONFIG_FILE* file;
    FOLDER* folder;

    bool text(const char* key, char* value) { return file->get_string(folder, key, value); }
    bool number(const char* key, INT_S32* value) { return file->get_int(folder, key, value, 0); }
    bool u8(const char* key, INT_U8* field)
    {
        // The field's current value, sign-extended, is the default, so 0xFF preloads -1 and an
        // unreadable value writes the same byte back.
        INT_S32 value = (INT_S8)*field;
        if (!number(key, &value))
            return false;
        *field = (INT_U8)value;
        return true;
    }
    bool u16(const char* key, INT_U16* field)
    {
        INT_S32 value = (INT_S16)*field;
        if (!number(key, &value))
            return false;
        *field = (INT_U16)value;
        return true;
    }
    bool u32(const char* key, INT_U32* field)
    {
        INT_S32 value = (INT_S32)*field;
        if (!number(key, &value))
            return false;
        *field = (INT_U32)value;
        return true;
    }
    bool colour(const char* key, ARGB_COLOUR* field)
    {
        char value[CONFIG_VALUE_SIZE];
        if (!text(key, value))
            return false;
        parse_colour(field, value);
        return true;
    }
    // A flag key sets its bit when its stored byte is non-zero, else clears it.
    template <class T> void flag(const char* key, T* word, int bit)
    {
        const T mask = (T)((T)1 << bit);
        // The current bit, as 0 or 1, is the default, so an unreadable value leaves the bit
        // unchanged.
        INT_U8 stored = (*word & mask) ? 1 : 0;
        if (!u8(key, &stored))
            return;
        *word = stored != 0 ? (T)(*word | mask) : (T)(*word & ~mask);
    }
};

// Writing: the first key that cannot be stored ends the writing.
struct WRITER
{
    CONFIG_FILE* file;
    FOLDER* folder;
    bool ok = true;

    void text(const char* key, const char* value)
    {
        if (ok)
            ok = file->set_string(folder, key, value != nullptr ? value : "");
    }
    void number(const char* key, INT_S32 value)
    {
        if (ok)
            ok = file->set_int(folder, key, (INT_U32)value, 0);
    }
    void colour(const char* key, ARGB_COLOUR c)
    {
        char value[16];
        // Eight hex digits after the red/blue swap, the same swap the stream record uses.
        snprintf(value, sizeof value, "#%08X", (unsigned)colour_red_blue_swapped(c));
        text(key, value);
    }
};

}   // namespace

INT_U8 WM_STYLE_SET::read_text(CONFIG_FILE* file, STYLE_FONT_READ_CALLBACK font_callback, void* context,
                               FOLDER* folder)
{
    if (file == nullptr)
        return 0;
    READER in{file, folder};
    char value[CONFIG_VALUE_SIZE];

    // Cleared first, so a file with neither drawing_flags nor flag keys gives no flags, and sssf
    // is left at its reset value.
    ssf = 0;
    ssef = 0;
    sssf = 0xEE;
    if (in.text("name", value))
        set_name(value);
    // Returning 0 here can leave name already replaced; later failures likewise leave earlier
    // fields set.
    if (!in.text("image_filename", value))
        return 0;
    // An empty value leaves image_filename null, so no images load below.
    set_image_filename(value);

    if (!in.text("image_path", value))
        return 0;
    // A "$HERE" path is resolved against the file's folder; with no folder a fixed path is stored
    // instead.
    if (strncmp(value, "$HERE", 5) == 0)
    {
        if (folder != nullptr)
        {
            FOLDER images;
            (void)images.set_path(value, 0, folder, 0, 0, 0);
            images.get_path_text(image_path);
        }
        else
            snprintf(image_path, sizeof image_path, "%s", "$APP_DATA/config");
    }
    else
        snprintf(image_path, sizeof image_path, "%s", value);
    // Images load as soon as the path and filename are known, before the remaining keys are read.
    if (image_filename != nullptr)
        load_images();

    if (!in.u32("shading_type", &shading_type))
        return 0;
    for (int i = 0; i < 15; i++)
    {
        if (!in.colour(COLOUR_KEYS[i], colour_field(i)))
        {
            if (i < REQUIRED_COLOURS)
                return 0;
            *colour_field(i) = 0;
        }
    }
    if (!in.u8("visible", &visible) || !in.u16("shading_flags", &shading_flags))
        return 0;
    INT_U32 drawing_flags = 0;
    // An optional packed word: 0x00030005 gives ssf 5 and ssef 3.
    if (in.u32("drawing_flags", &drawing_flags))
    {
        ssf = drawing_flags & 0xFFFF;
        ssef = drawing_flags >> 16;
    }
    if (!in.u8("font_id", &font_id) || !in.u16("font_x_sz", &font_x_sz) || !in.u16("font_y_sz", &font_y_sz))
        return 0;
    // When a callback is given, a non-empty font_name overrides the numeric font_id.
    if (font_callback != nullptr && in.text("font_name", value) && value[0] != '\0')
        font_id = (INT_U8)font_callback(value, context);
    for (int i = 0; i < 14; i++)
        if (!in.u16(GAP_KEYS[i], gap_field(this, i)))
            return 0;

    // Applied after the packed word, so each flag key that is present overrides its bit.
    for (int bit = 0; bit < 23; bit++)
        in.flag(SSF_KEYS[bit], &ssf, bit);
    for (const OLD_KEY& old : OLD_KEYS)
        in.flag(old.key, &ssef, old.bit);
    for (int bit = 0; bit < 28; bit++)
        in.flag(SSEF_KEYS[bit], &ssef, bit);
    for (int bit = 0; bit < 8; bit++)
        in.flag(SSSF_KEYS[bit], &sssf, bit);
    return 1;
}

INT_U8 WM_STYLE_SET::write_text(CONFIG_FILE* file, STYLE_FONT_WRITE_CALLBACK font_callback, void* context,
                                FOLDER* folder)
{
    if (file == nullptr)
        return 0;
    WRITER out{file, folder};
    out.text("name", name);
    out.text("image_filename", image_filename);

    // Relative to the file's folder when one is given; an empty path names no
    // folder and stays empty.
    char path[FOLDER_PATH_SIZE];
    snprintf(path, sizeof path, "%s", image_path);
    if (folder != nullptr && path[0] != '\0')
    {
        FOLDER images;
        (void)images.set_path(image_path);
        FOLDER::get_relative_path_text(folder, &images, path);
    }
    out.text("image_path", path);
    out.number("shading_type", (INT_S32)shading_type);
    for (int i = 0; i < 15; i++)
        out.colour(COLOUR_KEYS[i], *colour_field(i));
    out.number("visible", visible);
    out.number("shading_flags", shading_flags);
    // Written signed, so an unset 0xFF or 0xFFFF appears as -1 and reads back into the same bit
    // pattern.
    out.number("font_id", (INT_S8)font_id);
    out.number("font_x_sz", (INT_S16)font_x_sz);
    out.number("font_y_sz", (INT_S16)font_y_sz);
    // With no callback, or a null result, an empty font_name is written, which read_text ignores.
    const char* font_name = font_callback != nullptr ? font_callback((INT_S8)font_id, context) : nullptr;
    out.text("font_name", font_name);
    for (int i = 0; i < 14; i++)
        out.number(GAP_KEYS[i], (INT_S16)*gap_field(this, i));
    // SSF_ORDER sets only the order; each key holds the bit at its own index.
    for (INT_U8 bit : SSF_ORDER)
        out.number(SSF_KEYS[bit], (ssf >> bit) & 1);
    for (INT_U8 bit : SSEF_ORDER)
        out.number(SSEF_KEYS[bit], (ssef >> bit) & 1);
    for (int bit = 0; bit < 8; bit++)
        out.number(SSSF_KEYS[bit], (sssf >> bit) & 1);
    // drawing_flags is never written, so reading the file back depends on the flag keys.
    return out.ok ? 1 : 0;
}
