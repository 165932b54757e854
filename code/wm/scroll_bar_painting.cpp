// The scroll bar's paint: the skin when it is complete, else the frame
// painter. Drawing stays inside the bar: the clip is narrowed to it.
#include "graphics/image_set.h"
#include "wm/frame_painter.h"
#include "wm/scroll_bar.h"

namespace
{

const ARGB_COLOUR BLACK = 0xFF000000;

// The frame middle colour draws the separators and the outline; left out
// while invisible (drawing an invisible line is a fatal error).
bool middle_visible()
{
    return colour_alpha(frame_middle_colour) != 0;
}

// The caller's clip exactly as it was (set_clip would clamp an empty one).
void restore_clip(IMAGE* target, INT_S16 left, INT_S16 top, INT_S16 right, INT_S16 bottom)
{
    target->clip_left = left;
    target->clip_top = top;
    target->clip_right = right;
    target->clip_bottom = bottom;
}

// Corners are inclusive, so x2 and y2 are the last pixel covered: a bar at x 10 with width 20
// spans columns 10 to 29.
struct RECT16
{
    INT_S16 x1, y1, x2, y2;
};

}   // namespace

// Both exits after the clip is narrowed put the caller's clip back. The early return on a missing
// target or value source comes before the clip is touched, so there is nothing to restore there.
void WM_SCROLLBAR::paint()
{
    IMAGE* target = drawing_target;
    if (target == nullptr || value_source == nullptr)
        return;
    // Decided once: a complete image set takes the skin branch and returns, and everything after
    // that branch is the frame-painter look.
    const bool skin = images_complete();
    // Saved before the intersect so that restore_clip can write back the exact values.
    const INT_S16 keep_left = target->clip_left, keep_right = target->clip_right, keep_top = target->clip_top,
                  keep_bottom = target->clip_bottom;
    const INT_S16 w = width, h = height, b = button_length, s = slider_length;
    // Intersecting rather than replacing keeps a caller's smaller clip in force while stopping any
    // drawing outside the bar.
    target->intersect_clip(x, y, (INT_S16)(x + w - 1), (INT_S16)(y + h - 1));

    INT_S32 v = value_source->get_int(&value_source->value);
    // Mirrors the value inside its range: with minimum 0 and maximum 100, a value of 30 paints at
    // 70. The sum is formed in 64 bits so minimum plus maximum cannot wrap before the subtraction.
    if (inverted)
        v = (INT_S32)((INT_S64)value_source->get_minimum() + value_source->get_maximum() - v);
    // pos means different things per orientation: for vertical bars it is the slider's first row,
    // for horizontal bars the column just past its end. With pos 50 and s 10, a horizontal slider
    // covers 40 to 49.
    const INT_S16 pos = slider_position_16(v);
    const bool vertical = is_vertical();
    // Keyboard focus highlights every part just as hovering over that part does.
    const bool focused = focus_object == this;
    const bool disabled = enabled == 0;

    const RECT16 slider_rect = vertical ? RECT16{x, pos, (INT_S16)(x + w - 1), (INT_S16)(pos + s - 1)}
                                        : RECT16{(INT_S16)(pos - s), y, (INT_S16)(pos - 1), (INT_S16)(y + h - 1)};

    if (skin)
    {
        // The same stretch argument goes to every image draw: 1 unless the look flags ask for no
        // resizing.
        const INT_U8 stretch = (look_flags & SCROLLBAR_LOOK_DONT_RESIZE) ? 0 : 1;
        // Order of choice: the disabled image if it is loaded, then the pressed image (not checked
        // for loading), then the over image if focused or hovered and loaded, else the up image. A
        // disabled bar without a disabled image therefore still shows pressed or hover states.
        auto pick = [&](INT_U8 disabled_set, INT_U8 down_set, bool down, INT_U8 over_set, bool over,
                        INT_U8 up_set) -> IMAGE_SET* {
            if (disabled && images[disabled_set].is_loaded())
                return &images[disabled_set];
            if (down)
                return &images[down_set];
            if ((focused || over) && images[over_set].is_loaded())
                return &images[over_set];
            return &images[up_set];
        };
        auto draw_set = [&](IMAGE_SET* set, RECT16 r) { set->draw(r.x1, r.y1, r.x2, r.y2, stretch, target, 0, 0); };
        // Horizontal-button bars put the less button at the left end and the more button at the
        // right end. Every other orientation with buttons puts more at the top and less at the
        // bottom.
        if (has_buttons())
        {
            RECT16 less_rect, more_rect;
            if (orientation == SCROLLBAR_HORIZONTAL_BUTTONS)
            {
                less_rect = {x, y, (INT_S16)(x + b - 1), (INT_S16)(y + h - 1)};
                more_rect = {(INT_S16)(x + w - b), y, (INT_S16)(x + w - 1), (INT_S16)(y + h - 1)};
            }
            else
            {
                more_rect = {x, y, (INT_S16)(x + w - 1), (INT_S16)(y + b - 1)};
                less_rect = {x, (INT_S16)(y + h - b), (INT_S16)(x + w - 1), (INT_S16)(y + h - 1)};
            }
            // The less button shows pressed while the repeating part is SMALL_DOWN, the more
            // button while it is SMALL_UP.
            draw_set(pick(SCROLLBAR_IMAGE_LESS_DISABLED, SCROLLBAR_IMAGE_LESS_DOWN,
                          repeat_part == SCROLL_PART_SMALL_DOWN, SCROLLBAR_IMAGE_LESS_OVER, over_less != 0,
                          SCROLLBAR_IMAGE_LESS_UP),
                     less_rect);
            draw_set(pick(SCROLLBAR_IMAGE_MORE_DISABLED, SCROLLBAR_IMAGE_MORE_DOWN,
                          repeat_part == SCROLL_PART_SMALL_UP, SCROLLBAR_IMAGE_MORE_OVER, over_more != 0,
                          SCROLLBAR_IMAGE_MORE_UP),
                     more_rect);
        }
        // The track loses b pixels at each end only for the two button orientations. For x 0, w
        // 100, b 16 horizontal, it runs from 16 to 83; other orientations cover the whole bar.
        RECT16 track = {x, y, (INT_S16)(x + w - 1), (INT_S16)(y + h - 1)};
        if (orientation == SCROLLBAR_HORIZONTAL_BUTTONS)
            track = {(INT_S16)(x + b), y, (INT_S16)(x + w - 1 - b), (INT_S16)(y + h - 1)};
        else if (orientation == SCROLLBAR_VERTICAL_BUTTONS)
            track = {x, (INT_S16)(y + b), (INT_S16)(x + w - 1), (INT_S16)(y + h - 1 - b)};
        // The bar passes its up image as the pressed choice with down false, so it never shows a
        // pressed look.
        draw_set(pick(SCROLLBAR_IMAGE_BAR_DISABLED, SCROLLBAR_IMAGE_BAR, false, SCROLLBAR_IMAGE_BAR_OVER,
                      over_bar != 0, SCROLLBAR_IMAGE_BAR),
                 track);
        // The slider shows pressed for as long as a drag is in progress.
        draw_set(pick(SCROLLBAR_IMAGE_SLIDER_DISABLED, SCROLLBAR_IMAGE_SLIDER_DOWN, dragging != 0,
                      SCROLLBAR_IMAGE_SLIDER_OVER, over_slider != 0, SCROLLBAR_IMAGE_SLIDER_UP),
                 slider_rect);
        restore_clip(target, keep_left, keep_top, keep_right, keep_bottom);
        return;
    }

    // Fallback look, drawn back to front: track, slider, buttons, then outline and frame.
    const bool rounded = (look_flags & SCROLLBAR_LOOK_ROUNDED) != 0;
    // The hover colour replaces a part's own colour only when the part is highlighted and the
    // hover colour has nonzero alpha.
    auto fill_of = [&](ARGB_COLOUR own, bool highlighted) {
        return highlighted && colour_alpha(hover_colour) != 0 ? hover_colour : own;
    };
    auto separator = [&](INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2) {
        if (middle_visible())
            target->draw_line(x1, y1, x2, y2, &frame_middle_colour, 1, 1);
    };
    // A body in the fill colour: gradient by the look flags, else flat;
    // reversed runs from black to the colour.
    auto body = [&](RECT16 r, const ARGB_COLOUR* fill, bool reversed) {
        // Reversal swaps the ends, so a held button runs from black to its fill instead of from
        // fill to black.
        const ARGB_COLOUR* first = reversed ? &BLACK : fill;
        const ARGB_COLOUR* second = reversed ? fill : &BLACK;
        if (look_flags & SCROLLBAR_LOOK_VFADING)
            target->gradient_vertical(r.x1, r.y1, r.x2, r.y2, first, second, 1);
        else if (look_flags & SCROLLBAR_LOOK_HFADING)
            target->gradient_horizontal(r.x1, r.y1, r.x2, r.y2, first, second, 1);
        else
            target->fill_rect(r.x1, r.y1, r.x2, r.y2, fill, 1);
    };
    // kind is 2 for vertical fading, 1 for horizontal and 0 for none. With 0, reversed is forced
    // off so the fill colour stays in the first colour slot.
    auto gradient_box = [&](RECT16 r, const ARGB_COLOUR* fill, bool reversed) {
        INT_S32 kind = 0;
        if (look_flags & SCROLLBAR_LOOK_VFADING)
            kind = 2;
        else if (look_flags & SCROLLBAR_LOOK_HFADING)
            kind = 1;
        if (kind == 0)
            reversed = false;
        target->draw_gradient_box(r.x1, r.y1, r.x2, r.y2, -1, 15, reversed ? &BLACK : fill, reversed ? fill : &BLACK,
                                  0, kind);
    };

    // Track.
    const ARGB_COLOUR track_fill = fill_of(track_colour, focused || over_bar);
    // A rounded track is a gradient box of kind 0; otherwise the whole bar is flat-filled, and
    // this fill also lies under the buttons.
    if (rounded)
        target->draw_gradient_box(x, y, (INT_S16)(x + w - 1), (INT_S16)(y + h - 1), -1, 15, &track_fill, &BLACK, 0, 0);
    else
        target->fill_rect(x, y, (INT_S16)(x + w - 1), (INT_S16)(y + h - 1), &track_fill, 1);

    // Slider.
    const ARGB_COLOUR slider_fill = fill_of(slider_colour, focused || over_slider);
    if (rounded)
    {
        // Inset 2 pixels across the bar and 1 along it: a vertical slider with pos 40 and s 10
        // covers rows 41 to 48.
        const RECT16 r = vertical ? RECT16{(INT_S16)(x + 2), (INT_S16)(pos + 1), (INT_S16)(x + w - 3),
                                           (INT_S16)(pos + s - 2)}
                                  : RECT16{(INT_S16)(pos - s + 2), (INT_S16)(y + 2), (INT_S16)(pos - 2),
                                           (INT_S16)(y + h - 3)};
        gradient_box(r, &slider_fill, false);
        draw_frame(this, r.x1, r.y1, r.x2, r.y2, 0x00ff, &slider_fill, 1, -1);
    }
    else if (vertical)
    {
        // The body spans the slider's full length, separators mark its first and last rows, and
        // the frame sits between them.
        body({(INT_S16)(x + 2), pos, (INT_S16)(x + w - 3), (INT_S16)(pos + s - 1)}, &slider_fill, false);
        separator((INT_S16)(x + 2), pos, (INT_S16)(x + w - 3), pos);
        separator((INT_S16)(x + 2), (INT_S16)(pos + s - 1), (INT_S16)(x + w - 3), (INT_S16)(pos + s - 1));
        draw_frame(this, (INT_S16)(x + 2), (INT_S16)(pos + 1), (INT_S16)(x + w - 3), (INT_S16)(pos + s - 2), 0x000f,
                   &slider_fill, 4, -1);
    }
    else
    {
        // The body runs from pos-s+2 to pos, with separator columns at pos-s+1 and pos bounding
        // it.
        body({(INT_S16)(pos - s + 2), (INT_S16)(y + 2), pos, (INT_S16)(y + h - 3)}, &slider_fill, false);
        separator(pos, (INT_S16)(y + 2), pos, (INT_S16)(y + h - 3));
        separator((INT_S16)(pos - s + 1), (INT_S16)(y + 2), (INT_S16)(pos - s + 1), (INT_S16)(y + h - 3));
        draw_frame(this, (INT_S16)(pos - s + 2), (INT_S16)(y + 2), (INT_S16)(pos - 1), (INT_S16)(y + h - 3), 0x000f,
                   &slider_fill, 4, -1);
    }

    // Buttons.
    if (has_buttons())
    {
        // One entry per end of the bar. body is filled, line is the separator toward the track,
        // frame is outlined, and arrow bounds the glyph. held and over select the pressed and
        // hover looks.
        struct BUTTON_LAYOUT
        {
            RECT16 body;
            RECT16 line;
            RECT16 frame;
            RECT16 arrow;
            INT_U32 direction;
            INT_S16 inset_x, inset_y;
            bool held;
            bool over;
        };
        BUTTON_LAYOUT layouts[2];
        if (orientation == SCROLLBAR_HORIZONTAL_BUTTONS)
        {
            // With x 0 and b 16, the less body spans columns 2 to 17 and its separator sits at 18.
            // The right button's frame starts one column inside its body.
            const RECT16 less_body = {(INT_S16)(x + 2), (INT_S16)(y + 2), (INT_S16)(x + b + 1), (INT_S16)(y + h - 3)};
            layouts[0] = {less_body,
                          {(INT_S16)(x + b + 2), (INT_S16)(y + 2), (INT_S16)(x + b + 2), (INT_S16)(y + h - 3)},
                          less_body,
                          {(INT_S16)(x + 3), (INT_S16)(y + 3), (INT_S16)(x + b), (INT_S16)(y + h - 4)},
                          ARROW_LEFT, 3, 1, repeat_part == SCROLL_PART_SMALL_DOWN, over_less != 0};
            layouts[1] = {{(INT_S16)(x + w - b - 3), (INT_S16)(y + 2), (INT_S16)(x + w - 3), (INT_S16)(y + h - 3)},
                          {(INT_S16)(x + w - 3 - b), (INT_S16)(y + 2), (INT_S16)(x + w - 3 - b), (INT_S16)(y + h - 3)},
                          {(INT_S16)(x + w - b - 2), (INT_S16)(y + 2), (INT_S16)(x + w - 3), (INT_S16)(y + h - 3)},
                          {(INT_S16)(x + w - b - 1), (INT_S16)(y + 3), (INT_S16)(x + w - 4), (INT_S16)(y + h - 4)},
                          ARROW_RIGHT, 3, 1, repeat_part == SCROLL_PART_SMALL_UP, over_more != 0};
        }
        else
        {
            // With y 0, h 100 and b 16, the less body spans rows 82 to 97 and its separator sits
            // at 81. The top (more) button is pressed on SMALL_UP, the bottom (less) button on
            // SMALL_DOWN.
            const RECT16 more_body = {(INT_S16)(x + 2), (INT_S16)(y + 2), (INT_S16)(x + w - 3), (INT_S16)(y + b + 1)};
            const RECT16 less_body = {(INT_S16)(x + 2), (INT_S16)(y + h - b - 2), (INT_S16)(x + w - 3),
                                      (INT_S16)(y + h - 3)};
            layouts[0] = {more_body,
                          {(INT_S16)(x + 2), (INT_S16)(y + b + 2), (INT_S16)(x + w - 3), (INT_S16)(y + b + 2)},
                          more_body,
                          {(INT_S16)(x + 3), (INT_S16)(y + 3), (INT_S16)(x + w - 4), (INT_S16)(y + b)},
                          ARROW_UP, 1, 3, repeat_part == SCROLL_PART_SMALL_UP, over_more != 0};
            layouts[1] = {less_body,
                          {(INT_S16)(x + 2), (INT_S16)(y + h - 3 - b), (INT_S16)(x + w - 3), (INT_S16)(y + h - 3 - b)},
                          less_body,
                          {(INT_S16)(x + 3), (INT_S16)(y + h - b - 1), (INT_S16)(x + w - 4), (INT_S16)(y + h - 4)},
                          ARROW_DOWN, 1, 3, repeat_part == SCROLL_PART_SMALL_DOWN, over_less != 0};
        }
        // The first entry is the left or top button. The arrow colour switches to the hover arrow
        // colour under the same visibility rule as fill_of.
        for (const BUTTON_LAYOUT& button : layouts)
        {
            const bool highlighted = focused || button.over;
            const ARGB_COLOUR fill = fill_of(button_colour, highlighted);
            const ARGB_COLOUR arrow =
                highlighted && colour_alpha(hover_arrow_colour) != 0 ? hover_arrow_colour : arrow_colour;
            if (rounded)
            {
                // A held button reverses its gradient and sets 0x80 in the frame style; this is
                // the only difference from the released look.
                gradient_box(button.body, &fill, button.held);
                draw_frame(this, button.frame.x1, button.frame.y1, button.frame.x2, button.frame.y2,
                           button.held ? 0x80ff : 0x00ff, &fill, 1, -1);
            }
            else
            {
                body(button.body, &fill, button.held);
                separator(button.line.x1, button.line.y1, button.line.x2, button.line.y2);
                draw_frame(this, button.frame.x1, button.frame.y1, button.frame.x2, button.frame.y2,
                           button.held ? 0x800f : 0x000f, &fill, 4, -1);
            }
            draw_arrow(this, button.arrow.x1, button.arrow.y1, button.arrow.x2, button.arrow.y2, &arrow,
                       button.direction, button.inset_x, button.inset_y);
        }
    }

    // Outline and frame over everything.
    if (middle_visible())
    {
        // The outline runs one pixel inside the bar's edge and is skipped entirely while the
        // middle colour is invisible.
        if (rounded)
            target->draw_rounded_box((INT_S16)(x + 1), (INT_S16)(y + 1), (INT_S16)(x + w - 2), (INT_S16)(y + h - 2),
                                     &frame_middle_colour, 0xFFFF, 15);
        else
            target->draw_frame((INT_S16)(x + 1), (INT_S16)(y + 1), (INT_S16)(x + w - 2), (INT_S16)(y + h - 2),
                               &frame_middle_colour, 1, 15);
    }
    // Drawn last, in the track colour, so the outer frame lies over the buttons and slider at the
    // bar's edge.
    draw_frame(this, x, y, (INT_S16)(x + w - 1), (INT_S16)(y + h - 1), rounded ? 0x80ff : 0x800f, &track_colour,
               rounded ? 1 : 4, -1);
    // Same restore as in the skin branch.
    restore_clip(target, keep_left, keep_top, keep_right, keep_bottom);
}
