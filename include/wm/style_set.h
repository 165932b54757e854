#pragma once
// WM_STYLE_SET: the look of a widget (frame style, colours, flags, font, gaps,
// spacings and up to 32 state image sets found from one base name). Widgets
// keep their own copy of every set they are given. A set is stored as a ".ss"
// text file (read_text / write_text) or as a versioned record on a data device.
// Both forms are outside input: a damaged one reads as 0, never as a crash.
#include "core/config_file.h"
#include "core/data_device.h"
#include "core/folder.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image_set.h"

// Style flags (ssf); bits 23-31 carry no flag.
enum : INT_U32
{
    SSF_DRAW_BORDER = 0x1,
    SSF_INDENT_BORDER = 0x2,
    SSF_OUTSTANDING_BORDER = 0x4,
    SSF_HFADING = 0x8,
    SSF_VFADING = 0x10,
    SSF_DARKENED_BACKGROUND = 0x20,
    SSF_LEFT_JUSTIFY_TEXT = 0x40,
    SSF_RIGHT_JUSTIFY_TEXT = 0x80,
    SSF_USE_TEXT_COLOUR_FOR_OUTLINE = 0x100,
    SSF_SHADOW_TEXT = 0x200,
    SSF_INSET_TEXT = 0x400,
    SSF_CHISELED_TEXT = 0x800,
    SSF_DISABLED = 0x1000,
    SSF_ICON_LEFT = 0x2000,
    SSF_ICON_RIGHT = 0x4000,
    SSF_ICON_TOP = 0x8000,
    SSF_ICON_BOTTOM = 0x10000,
    SSF_ICON_ATTACH_TO_TEXT = 0x20000,
    SSF_WRAP_TEXT = 0x40000,
    SSF_DONT_RESIZE_IMAGE = 0x80000,
    SSF_TOP_ALIGN_TEXT = 0x100000,
    SSF_BOTTOM_ALIGN_TEXT = 0x200000,
    SSF_REFLECT_TEXT = 0x400000,
};

// Extended style flags (ssef); bits 28-31 carry no flag. The prefix names the
// widget that reads the flag.
enum : INT_U32
{
    SSEF_INVERT_VFADING_ON_PRESS = 0x1,
    SSEF_INDENT_WHEN_ACTIVE = 0x2,
    SSEF_LEFT_ARROW = 0x4,
    SSEF_RIGHT_ARROW = 0x8,
    SSEF_UP_ARROW = 0x10,
    SSEF_DOWN_ARROW = 0x20,
    SSEF_AUTO_DEPRESS = 0x40,
    SSEF_AUTO_ACTIAVTE = 0x80,
    SSEF_DONT_MASK_CLICK = 0x100,
    SSEF_SB_HORIZONTAL = 0x200,
    SSEF_SB_WITH_BUTTONS = 0x400,
    SSEF_TE_PASSWORD = 0x800,
    SSEF_GRID_FIX_TOP_ROW = 0x1000,
    SSEF_GRID_TWO_TONE = 0x2000,
    SSEF_GRID_TYPE_LINES = 0x4000,
    SSEF_GRID_TYPE_CELLS = 0x8000,
    SSEF_GRID_SCROLL_BY_LINE = 0x10000,
    SSEF_GRID_NO_SCROLLBAR = 0x20000,
    SSEF_GRID_ONLY_DRAW_USED_LINES = 0x40000,
    SSEF_PB_ONLY_DRAW_BAR = 0x80000,
    SSEF_PB_VERTICAL = 0x100000,
    SSEF_PB_NO_SHADING = 0x200000,
    SSEF_PB_POSITION_TEXT_ON_BAR = 0x400000,
    SSEF_PB_DRAW_ALT_PERCENTAGE = 0x800000,
    SSEF_FM_HIDE_SCROLLING_ARROWS = 0x1000000,
    SSEF_GRID_DONT_SHORTEN_SCROLLBAR = 0x2000000,
    SSEF_GRID_DONT_PAD_ODD_SPACE = 0x4000000,
    SSEF_GRID_UNDERLINE_Y_SPACING = 0x8000000,
};

// Scale flags (sssf): a set bit keeps the quantity when the set is rescaled.
enum : INT_U8
{
    SSSF_RETAIN_WIDTH = 0x1,
    SSSF_RETAIN_LEFT_BORDER = 0x2,
    SSSF_RETAIN_RIGHT_BORDER = 0x4,
    SSSF_RETAIN_X_FONT_SIZE = 0x8,
    SSSF_RETAIN_HEIGHT = 0x10,
    SSSF_RETAIN_TOP_BORDER = 0x20,
    SSSF_RETAIN_BOTTOM_BORDER = 0x40,
    SSSF_RETAIN_Y_FONT_SIZE = 0x80,
};

// State image slots (slot 0 is the base name itself).
enum : INT_U8
{
    STYLE_IMAGE_BASE = 0,
    STYLE_IMAGE_UP = 1,
    STYLE_IMAGE_DOWN = 2,
    STYLE_IMAGE_DISABLED = 3,
    STYLE_IMAGE_OVER = 4,
    STYLE_IMAGE_ACTIVE_UP = 5,
    STYLE_IMAGE_ACTIVE_DOWN = 6,
    STYLE_IMAGE_ACTIVE_DISABLED = 7,
    STYLE_IMAGE_ACTIVE_OVER = 8,
    STYLE_IMAGE_HIGHLIGHTED = 9,
    STYLE_IMAGE_OVER_HIGHLIGHTED = 10,
    STYLE_IMAGE_ALTERNATE = 11,
    STYLE_IMAGE_FLASHING = 12,
    STYLE_IMAGE_DRAGGING = 13,
    STYLE_IMAGE_BG = 14,
    STYLE_IMAGE_EMPTY = 15,
    STYLE_IMAGE_FULL = 16,
    STYLE_IMAGE_BAR = 17,
    STYLE_IMAGE_BAR_DISABLED = 18,
    STYLE_IMAGE_BAR_OVER = 19,
    STYLE_IMAGE_SLIDER_UP = 20,
    STYLE_IMAGE_SLIDER_DOWN = 21,
    STYLE_IMAGE_SLIDER_DISABLED = 22,
    STYLE_IMAGE_SLIDER_OVER = 23,
    STYLE_IMAGE_LESS_UP = 24,
    STYLE_IMAGE_LESS_DOWN = 25,
    STYLE_IMAGE_LESS_DISABLED = 26,
    STYLE_IMAGE_LESS_OVER = 27,
    STYLE_IMAGE_MORE_UP = 28,
    STYLE_IMAGE_MORE_DOWN = 29,
    STYLE_IMAGE_MORE_DISABLED = 30,
    STYLE_IMAGE_MORE_OVER = 31,
    STYLE_IMAGE_SLOTS = 32,
};

// Name formats of slots 1-31 (index 0 unused: the base name itself). Slot 11
// falls back to "%s_alt".
extern const char* const style_image_formats[STYLE_IMAGE_SLOTS];

// Version written by put_to_data_device; every version from 1 up is read.
constexpr INT_U32 STYLE_SET_RECORD_VERSION = 9;

// Font callbacks of the ".ss" files: a font name to a font number (reading),
// a number to a name or null (writing). context is the caller's.
typedef INT_S32 (*STYLE_FONT_READ_CALLBACK)(const char* font_name, void* context);
typedef const char* (*STYLE_FONT_WRITE_CALLBACK)(INT_S32 font_number, void* context);

class WM_STYLE_SET : public DATA_DEVICE_CLIENT
{
public:
    // All colours 0, no texts, no images, then reset.
    WM_STYLE_SET();
    // Releases both texts and the state images.
    ~WM_STYLE_SET() override;
    WM_STYLE_SET(const WM_STYLE_SET&) = delete;
    WM_STYLE_SET& operator=(const WM_STYLE_SET&) = delete;

    // Every field to its reset value, image_path emptied, state images released;
    // image_filename and name are kept.
    void reset();
    // Takes every field of the source, new copies of its texts and new image sets
    // sharing its cached images (one more reference each). Returns this set.
    WM_STYLE_SET* copy(const WM_STYLE_SET* source);
    // Replace the owned copy; null or empty leaves none. Images are untouched.
    void set_image_filename(const char* text);
    void set_name(const char* text);
    [[nodiscard]] INT_U8 images_loaded() const { return images_loaded_flag; }
    // Clears and deletes every state image set; images_loaded becomes 0.
    void free_images();
    // Loads the 32 state image sets from image_path by image_filename with
    // style_image_load_flags. A slot whose set does not load, or whose name does
    // not fit 255 characters, stays null. images_loaded becomes 1.
    void load_images();
    // The text-drawing style word (TEXT_* of graphics/text.h) from ssf.
    [[nodiscard]] INT_U32 text_draw_flags() const;
    // Scales gaps and font sizes from an old to a new widget size, keeping what
    // sssf retains. A quantity whose formula has a zero divisor or an infinite
    // factor, and an unset (0xFFFF) quantity, stays as it is.
    void rescale(INT_S16 old_width, INT_S16 old_height, INT_S16 new_width, INT_S16 new_height);

    // Metrics for laying out text with the set (unset gaps and font fields
    // take the drawing target's defaults).
    void horizontal_gap(INT_U16* result) const;
    void vertical_gap(INT_U16 base, INT_U16* result) const;
    void measure_text(const char* text, INT_U16* width, INT_U16* height) const;

    // ".ss" files. The configuration file is set to the file's name; folder,
    // when given, is where it lies (and "$HERE" paths are taken relative to
    // it), else the configuration file's own folder. read_text: 1 when every
    // required key was found; a missing one ends the reading with the fields
    // read so far updated. write_text: 1 when every key was stored.
    INT_U8 read_text(CONFIG_FILE* file, STYLE_FONT_READ_CALLBACK font_callback, void* context, FOLDER* folder);
    INT_U8 write_text(CONFIG_FILE* file, STYLE_FONT_WRITE_CALLBACK font_callback, void* context, FOLDER* folder);

    // The stream record (version 9 written, 1-9 read). A short, damaged or
    // truncated record reads as false with the set partly updated and the
    // device's failure flag set.
    bool get_from_data_device(DATA_DEVICE* device) override;
    bool put_to_data_device(DATA_DEVICE* device) override;

    // Fields, in record order. Colours are words of graphics/colour.h; 0 is
    // "not set". 0xFFFF in a gap or font size and 0xFF in font_id are "not set".
    char image_path[FOLDER_PATH_SIZE];    // path text of the state images' folder, terminated
    INT_U32 shading_type;                 // frame style of the border (1: the default)
    ARGB_COLOUR fg_colour;
    ARGB_COLOUR bg_colour;
    ARGB_COLOUR fading_colour;
    ARGB_COLOUR highlight_colour;
    ARGB_COLOUR highlight_text_colour;
    ARGB_COLOUR active_colour;
    ARGB_COLOUR active_text_colour;
    ARGB_COLOUR shading_base_colour;
    ARGB_COLOUR mouse_over_colour;
    ARGB_COLOUR mouse_over_text_colour;
    ARGB_COLOUR flashing_colour;
    ARGB_COLOUR flashing_text_colour;
    ARGB_COLOUR disabled_colour;
    ARGB_COLOUR disabled_text_colour;
    ARGB_COLOUR underline_colour;
    INT_U8 visible;
    INT_U32 ssf;
    INT_U32 ssef;
    INT_U8 sssf;
    INT_U16 shading_flags;                // side mask for draw_frame
    INT_U8 font_id;
    INT_U16 font_x_sz;
    INT_U16 font_y_sz;
    INT_U16 border_left_gap;
    INT_U16 border_right_gap;
    INT_U16 border_top_gap;
    INT_U16 border_bottom_gap;
    INT_U16 cell_left_gap;
    INT_U16 cell_right_gap;
    INT_U16 cell_top_gap;
    INT_U16 cell_bottom_gap;
    INT_U16 x_spacing;
    INT_U16 y_spacing;
    INT_U16 scrollbar_button_width;
    INT_U16 scrollbar_slider_width;
    INT_U16 grid_scrollbar_width;
    INT_U16 grid_two_tone_value;
    IMAGE_SET* state_images[STYLE_IMAGE_SLOTS];   // each owned, or null
    char* image_filename;                 // owned (new[]), null when none
    char* name;                           // owned (new[]), null when none
    INT_U8 images_loaded_flag;            // the images_loaded byte: 1 after load_images

    // The fifteen colours in record order (fg_colour ... underline_colour),
    // index 0 to 14.
    ARGB_COLOUR* colour_field(int index);
    const ARGB_COLOUR* colour_field(int index) const;
};

// A border gap of the set: 0xFFFF counts the border width of its frame style.
[[nodiscard]] INT_S32 style_gap(const WM_STYLE_SET& set, INT_U16 gap);
// The set's character height: 0xFFFF takes the drawing target's, 0 without
// a target.
[[nodiscard]] INT_S32 style_font_height(const WM_STYLE_SET& set);
// Width of text in the set's font: unset font and sizes take the drawing
// target's; null text is 0 wide.
[[nodiscard]] INT_S32 style_text_width(const WM_STYLE_SET& set, const char* text);
// The set a null style reads as where a widget takes one: every field at its
// reset value. Built on first use and never destroyed, so a static widget
// may read it at any time.
[[nodiscard]] const WM_STYLE_SET& reset_style_set();

// Image-cache flags of every load of load_images: 1 keeps failed loads out of
// the cache, 8 takes images from the cache only.
extern INT_U8 style_image_load_flags;   // 1

// The four global default sets: built with the reset values before the first
// static object of any including source file and destroyed after its last;
// buttons and dialogs fill them once, guarded by the flags below.
// default_button_style is the style set of every hint caption, despite its
// name: set_hint sets its visible to 0, so a button built from it after the
// first hint never appears. Build buttons from a style set of their own (the
// standard dialogs give theirs the dialog's contents_style_set), or from null,
// which reads as a reset set.
extern WM_STYLE_SET& default_button_style;
extern WM_STYLE_SET& default_dialog_frame_style;
extern WM_STYLE_SET& default_dialog_title_style;
extern WM_STYLE_SET& default_dialog_contents_style;
extern INT_U8 default_button_style_filled;    // 0 until default_button_style is filled
extern INT_U8 default_dialog_styles_filled;   // 0 until the three dialog sets are filled

// Keeps the default sets alive while any including source file's static
// objects are: one instance per source file, counted.
class WM_STYLE_SET_LIFETIME
{
public:
    WM_STYLE_SET_LIFETIME();
    ~WM_STYLE_SET_LIFETIME();
    WM_STYLE_SET_LIFETIME(const WM_STYLE_SET_LIFETIME&) = delete;
    WM_STYLE_SET_LIFETIME& operator=(const WM_STYLE_SET_LIFETIME&) = delete;
};
static WM_STYLE_SET_LIFETIME style_set_lifetime;
