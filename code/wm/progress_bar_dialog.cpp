// The progress dialog: a dialog around a progress bar, driven from blocking
// work with setters that present the screen themselves.
#include "wm/progress_bar_dialog.h"

#include "graphics/text.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/window.h"
#include "wm/animation.h"
#include "wm/caption.h"
#include "wm/popup_focus.h"
#include "wm/progress_bar.h"
#include "wm/redraw.h"

namespace
{

// The caption's box flags from the style's text-drawing flags.
INT_U32 caption_box_flags(const WM_STYLE_SET& style, INT_U8 wrap)
{
    // Maps each TEXT_ flag of the style to the matching sbf_ caption flag. Wrapping comes from the
    // argument or from the style's SSF_WRAP_TEXT.
    const INT_U32 text = style.text_draw_flags();
    INT_U32 flags = 0;
    if (text & TEXT_SHADOW)
        flags |= sbf_shadow_text;
    if (text & TEXT_INSET)
        flags |= sbf_inset_text;
    if (text & TEXT_CHISELED)
        flags |= sbf_chiseled_text;
    if (text & TEXT_LEFT_JUSTIFY)
        flags |= sbf_left_justify_text;
    if (text & TEXT_RIGHT_JUSTIFY)
        flags |= sbf_right_justify_text;
    if (text & TEXT_TOP_ALIGN)
        flags |= sbf_top_align_text;
    if (text & TEXT_BOTTOM_ALIGN)
        flags |= sbf_bottom_align_text;
    if (text & TEXT_REFLECT)
        flags |= sbf_reflect_text;
    if (wrap || (style.ssf & SSF_WRAP_TEXT))
        flags |= sbf_wrap_text;
    return flags;
}

// Screen picked by the object's position, used to choose which screen swap_screens presents.
INT_S16 screen_of(const WM_SCREEN_OBJECT* object)
{
    return get_alignment((INT_U16)object->x, object->y);
}

}   // namespace

WM_PROGRESS_BAR_DIALOG::WM_PROGRESS_BAR_DIALOG(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, const char* title_text,
                                               const WM_STYLE_SET* frame_style, const WM_STYLE_SET* title_style,
                                               const WM_STYLE_SET* contents_style,
                                               const DIALOG_EFFECTS* effects_record)
    : WM_DIALOG(px, py, w, h, title_text, frame_style, title_style, contents_style, effects_record),
      caption(nullptr),
      bar(nullptr),
      present_now(0),
      animation(nullptr),
      modal_result(0)
{
    type_flags |= WM_TYPE_PROGRESS_BAR_DIALOG;
    // A modal run gives the focus back to the control that had it when the
    // dialog was made (the one whose callback runs it), wherever the caller
    // puts it in between.
    remember_focus_for_modal(this);
}

// A dialog that presents itself marks itself visible and swaps its screen once more as it is
// destroyed.
WM_PROGRESS_BAR_DIALOG::~WM_PROGRESS_BAR_DIALOG()
{
    if (present_now)
    {
        visible = 1;
        swap_screens(screen_of(this));
    }
}

// Lays out the client area. With a title, the caption is on top and the bar sits below it.
// Example: client height 60 and a 12-pixel font give g = (60 - 24) / 3 = 12, and a caption bottom
// of top gap + 24 + bottom gap + 12. Without a title, the bar starts at (ch - f) / 2.
void WM_PROGRESS_BAR_DIALOG::build(const char* title_text, INT_S32 range, const ARGB_COLOUR* colour,
                                   INT_U8 present_now_in, const WM_STYLE_SET* bar_style, INT_U8 wrap)
{
    animation = nullptr;
    present_now = present_now_in;
    const WM_STYLE_SET& s = contents_style_set;
    const INT_S32 cw = client->width, ch = client->height;
    const INT_S32 f = style_font_height(s);
    const INT_S32 top_gap = style_gap(s, s.border_top_gap), bottom_gap = style_gap(s, s.border_bottom_gap);
    const INT_S32 hs = top_gap + bottom_gap + f;
    const INT_S32 g = title_text == nullptr ? (ch - f) / 2 : (ch - 2 * f) / 3;

    INT_S32 bar_top = g;
    if (title_text != nullptr)
    {
        const INT_S32 half = drawing_target != nullptr ? drawing_target->char_width / 2 : 0;
        ARGB_COLOUR fg = frame_style_set.fg_colour, bg = frame_style_set.bg_colour;
        const INT_S32 bottom = top_gap + 2 * g + bottom_gap + f;
        caption = new WM_SCRIPT((INT_S16)half, 0, (INT_S16)(cw - half), (INT_S16)bottom, title_text,
                                (INT_S8)s.font_id, s.font_x_sz, s.font_y_sz, &fg, &bg, caption_box_flags(s, wrap),
                                0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
        add_child(caption, true);
        bar_top = bottom;
    }

    // The bar is inset by the frame border on each side and is at least 1 pixel wide.
    const INT_S32 b = frame_border_width(this, 1);
    const INT_S32 bar_width = cw - 2 * b > 1 ? cw - 2 * b : 1;
    if (bar_style == nullptr)
    {
        // Default bar: frame background, the highlight text colour as title (and so bar text)
        // colour, and the given fill colour. It has no border, and every -1 leaves init's defaults
        // in place.
        bar = new WM_PROGRESS_BAR();
        ARGB_COLOUR first = frame_style_set.bg_colour, second = s.highlight_text_colour;
        bar->init((INT_U16)b, (INT_U16)(bar_top > 0 ? bar_top : 0), (INT_U16)bar_width,
                  (INT_U16)(hs > 1 ? hs : 1), nullptr, range, &first, &second, colour, PROGRESS_NO_BORDER, 0xFF, -1,
                  -1, -1, -1, -1, -1);
    }
    else
    {
        const WM_STYLE_SET& t = *bar_style;
        INT_S32 bar_height = style_font_height(t) + style_gap(t, t.border_top_gap) + style_gap(t, t.border_bottom_gap);
        // A y_spacing of 0xFFFF counts as unset. Otherwise the spacing adds to both the top and
        // the bottom of the bar.
        if (t.y_spacing >= 1 && t.y_spacing != 0xFFFF)
            bar_height += 2 * t.y_spacing;
        bar = new WM_PROGRESS_BAR((INT_U16)b, (INT_U16)(bar_top > 0 ? bar_top : 0), (INT_U16)bar_width,
                                  (INT_U16)(bar_height > 1 ? bar_height : 1), nullptr, range, bar_style);
    }
    add_child(bar, true);
    type_flags |= WM_TYPE_PROGRESS_BAR_DIALOG;

    // A dialog that presents itself is drawn and swapped at once, with no wait for the event loop.
    if (present_now)
    {
        drawn = 1;
        visible = 1;
        redraw_now(this);
        swap_screens(screen_of(this));
    }
}

// Presenting needs the dialog visible and drawn, or the bar's redraw would not show.
void WM_PROGRESS_BAR_DIALOG::make_visible_for(bool present)
{
    if (present && !visible)
    {
        drawn = 1;
        visible = 1;
    }
}

void WM_PROGRESS_BAR_DIALOG::run_animation(bool present)
{
    if (present && animation != nullptr)
        animation->update(false);
}

// Shared path of the bar setters: apply the change, then either redraw, swap and step the bar, or
// pass a visible bar to show(false). The animation advances only on presented changes.
template <typename CHANGE> void WM_PROGRESS_BAR_DIALOG::change_bar(bool present, CHANGE change)
{
    make_visible_for(present);
    if (bar != nullptr)
    {
        change(bar);
        if (present)
        {
            redraw_now(bar);
            swap_screens(screen_of(bar));
            bar->step();
        }
        else if (bar->visible)
        {
            bar->show(false);
        }
    }
    run_animation(present);
}

void WM_PROGRESS_BAR_DIALOG::set_position(INT_S32 value, bool present)
{
    change_bar(present, [value](WM_PROGRESS_BAR* b) {
        // Values outside 0..range are ignored; with range 100, 150 leaves the bar as it was.
        if (value >= 0 && value <= b->range)
            b->value = value;
    });
}

void WM_PROGRESS_BAR_DIALOG::step_forward(bool present)
{
    change_bar(present, [](WM_PROGRESS_BAR* b) {
        if (b->value < b->range)
            b->value++;
    });
}

void WM_PROGRESS_BAR_DIALOG::step_back(bool present)
{
    change_bar(present, [](WM_PROGRESS_BAR* b) {
        if (b->value > 0)
            b->value--;
    });
}

void WM_PROGRESS_BAR_DIALOG::set_range(INT_S32 range, bool present)
{
    change_bar(present, [range](WM_PROGRESS_BAR* b) {
        // A negative range is ignored, and the value is cut down to a smaller range.
        if (range < 0)
            return;
        b->range = range;
        if (b->value > range)
            b->value = range;
    });
}

void WM_PROGRESS_BAR_DIALOG::set_bar_colours(const ARGB_COLOUR* first, const ARGB_COLOUR* second,
                                             const ARGB_COLOUR* third, bool present)
{
    change_bar(present, [first, second, third](WM_PROGRESS_BAR* b) {
        if (first != nullptr)
            b->bg_colour = *first;
        if (second != nullptr)
            b->title_colour = *second;
        if (third != nullptr)
            b->bar_colour = *third;
    });
}

void WM_PROGRESS_BAR_DIALOG::set_bar_text(const char* text, bool present)
{
    make_visible_for(present);
    if (bar != nullptr)
        bar->set_text(text, present);
    run_animation(present);
}

void WM_PROGRESS_BAR_DIALOG::present_whole(bool present)
{
    if (present)
    {
        drawn = 1;
        visible = 1;
        redraw_now(this);
        swap_screens(screen_of(this));
    }
    else if (visible)
    {
        show(false);
    }
}

void WM_PROGRESS_BAR_DIALOG::set_caption_text(const char* text, bool present)
{
    if (text == nullptr || caption == nullptr)
        return;
    // The caption changes without presenting, then the whole dialog is presented or shown, not
    // just the bar.
    caption->set_text(text, false);
    present_whole(present);
}

void WM_PROGRESS_BAR_DIALOG::set_title_text(const char* text, bool present)
{
    if (text == nullptr)
        return;
    // The title changes only if the dialog has a title, but the dialog is presented either way.
    if (title != nullptr)
        WM_DIALOG::set_title(text);
    present_whole(present);
}

// Presents according to the present_now mode chosen in build.
void WM_PROGRESS_BAR_DIALOG::set_title(const char* text)
{
    set_title_text(text, present_now != 0);
}

void WM_PROGRESS_BAR_DIALOG::attach_animation(const IMAGE* strip, INT_U16 frame_count, INT_U32 frame_interval)
{
    // Any earlier animation is removed as a child before the new one replaces it.
    if (animation != nullptr)
    {
        remove_child(animation, true, false);
        animation = nullptr;
    }
    animation = new WM_ANIMATION(0, 0, strip, frame_count, frame_interval, 1, nullptr, nullptr, 0, 2);
    animation->keep_strip_copy();
    // The animation presents its own frames, matching a dialog driven from blocking work.
    animation->present_at_once = 1;
    add_child(animation, true);
}
