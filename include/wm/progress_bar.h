#pragma once
// WM_PROGRESS_BAR: a value between 0 and a range shown as a filled bar with a
// percentage (or a text of its own), an optional title at its left and an
// optional skin whose overlays scroll with time. It is made for blocking work
// outside the frame loop: the owner stores the value, calls redraw_now,
// presents, and calls step, which pumps the platform's events at most once a
// wall-clock second so the window stays alive. It never takes the focus and
// has no event callback.
#include "core/folder.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image_set.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"

// flags
enum : INT_U8
{
    PROGRESS_NO_BORDER = 0x1,
    PROGRESS_DONT_RESIZE_IMAGE = 0x2,
    PROGRESS_ONLY_BAR = 0x4,
    PROGRESS_VERTICAL = 0x8,
    PROGRESS_NO_SHADING = 0x10,
    PROGRESS_TEXT_ON_BAR = 0x20,
    PROGRESS_ALT_PERCENTAGE = 0x40,
};

class WM_PROGRESS_BAR : public WM_SCREEN_OBJECT
{
public:
    // From a style set (read, not kept; null reads as a reset set). title may
    // be null.
    WM_PROGRESS_BAR(INT_U16 x_in, INT_U16 y_in, INT_U16 width_in, INT_U16 height_in, const char* title_in,
                    INT_S32 range_in, const WM_STYLE_SET* style);
    // Built in code: the owner calls init next.
    WM_PROGRESS_BAR();
    // Releases the texts and the four image sets.
    ~WM_PROGRESS_BAR() override;

    // Colours by pointer (null = none). Font 0xFF and sizes -1 take the
    // drawing target's defaults; gaps -1 their defaults (after the font).
    // Fatal 0x110 when the bar does not lie on its screen, 0x111 when the
    // title cannot be copied.
    void init(INT_U16 x_in, INT_U16 y_in, INT_U16 width_in, INT_U16 height_in, const char* title_in, INT_S32 range_in,
              const ARGB_COLOUR* first, const ARGB_COLOUR* second, const ARGB_COLOUR* third, INT_U8 flags_in,
              INT_U8 font, INT_S16 font_x, INT_S16 font_y, INT_S16 left, INT_S16 right, INT_S16 top, INT_S16 bottom);

    // The skin: "%s_bg", "%s_empty", "%s_full", "%s_alt" (from the style's
    // state images when it has them loaded). A name over 255 characters loads
    // nothing. Answer: has_image_face.
    bool load_images(const char* path_text, const char* base_name, const WM_STYLE_SET* style);
    bool load_images_from_folder(const FOLDER& folder, const char* base_name, const WM_STYLE_SET* style);
    [[nodiscard]] bool has_image_face() const;
    void clear_images();

    // Scrolls when a speed is set, then pumps the events when the wall-clock
    // second moved on since any progress bar last pumped.
    void step();
    // Replaces bar_text (null clears it). present: redraw now, present and
    // step; else a visible bar asks for a redraw.
    void set_text(const char* text, bool present);
    // Moves the full image's overlays by the time passed.
    void scroll();
    void scroll_if_moving();

    // Length of the filled part along a side of D pixels (64-bit products:
    // a range in bytes overflows 32 bits) and the percentage texts.
    [[nodiscard]] INT_S32 filled_length(INT_S32 d, INT_S32 b) const;
    // "%ld%%" of value x 100 / range, "100%" for range 0; alternative: the rest.
    void percentage_text(char* buffer, INT_U32 size, bool alternative) const;

    // Overrides.
    ACTION_CODE update(bool popups) override;
    bool can_focus() override;
    void paint() override;

    // Fields, in order.
    char* title;                  // owned (new[]); null for none and on vertical bars
    char* bar_text;               // owned (new[]); shown instead of the percentage
    INT_S32 range;
    INT_S32 value;
    ARGB_COLOUR bg_colour;
    ARGB_COLOUR title_colour;
    ARGB_COLOUR bar_colour;
    ARGB_COLOUR bar_text_colour;
    ARGB_COLOUR empty_colour;     // 0: the unfilled part is not drawn
    ARGB_COLOUR alt_text_colour;
    INT_U8 font_id;
    INT_S16 font_x_size;
    INT_S16 font_y_size;
    INT_S16 left_gap;
    INT_S16 right_gap;
    INT_S16 top_gap;
    INT_S16 bottom_gap;
    INT_U8 flags;
    INT_U32 last_x_scroll;
    INT_U32 last_y_scroll;
    INT_S16 x_scroll_speed;       // ms per pixel; sign = direction; 0 = still
    INT_S16 y_scroll_speed;
    INT_S16 scroll_interval;      // 300
    INT_U32 bar_frame_style;      // 6
    IMAGE_SET bg_image;
    IMAGE_SET empty_image;
    IMAGE_SET full_image;
    IMAGE_SET alt_image;
};

// The wall-clock second in which a progress bar last pumped the events.
extern INT_U32 progress_pump_second;
