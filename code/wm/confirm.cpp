/*
 * Builds confirmation dialogs that show a text window, or a column of centred captions, above one
 * to three buttons. Most paths make the bare dialog, widen it to its title or labels, and centre
 * it. They then create the text window, which can grow the dialog and so force a second centring.
 * Next they lay the buttons out at the y the text window leaves, and end with finish.
 * create_text_win must run before layout_buttons because it yields the button row's y; both read
 * the current size through client_width and client_height. Layout arithmetic runs in 64 bits and
 * is clamped to 16 bits.
 */
#include "wm/confirm.h"

#include "graphics/text.h"
#include "platform/linux/window.h"
#include "wm/caption.h"
#include "wm/redraw.h"

namespace
{

// Layout sizes are 16-bit: wide texts saturate instead of wrapping negative.
INT_S32 clamp16(INT_S64 v)
{
    // Example: 40000 becomes 32767 and -40000 becomes -32768.
    return v > 32767 ? 32767 : (v < -32768 ? -32768 : (INT_S32)v);
}

INT_S32 cell_gap(INT_U16 gap)
{
    // A cell gap of 0xFFFF counts as 1 pixel; any other value is used as it is.
    return gap == 0xFFFF ? 1 : gap;
}

INT_S32 horizontal_borders(const WM_STYLE_SET& set)
{
    return style_gap(set, set.border_left_gap) + style_gap(set, set.border_right_gap);
}

INT_S32 tw(const char* text, const WM_STYLE_SET& set)
{
    // A null text measures 0, so absent button labels add nothing to a width.
    if (text == nullptr)
        return 0;
    return text_width(drawing_target, set.font_id, set.font_x_sz, set.font_y_sz, text, 0xFFFFFFFF, 0);
}

INT_S32 default_font_height()
{
    // Returns 0 when there is no drawing target; this serves as the height when -1 is passed for
    // h.
    return drawing_target != nullptr ? drawing_target->char_height : 0;
}

}   // namespace

// ---- Construction ----------------------------------------------------------------

WM_CONFIRM::WM_CONFIRM(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, const char* title_text, INT_U8 /*shown*/,
                       const DIALOG_EFFECTS* effects_record)
    : WM_DIALOG(px, py, w, h, title_text, nullptr, nullptr, nullptr, effects_record), buttons{nullptr, nullptr, nullptr},
      text_win(nullptr)
{
    // Its owner keeps no pointer: once closed by a button, the pop-up list deletes it.
    child_close_result = 1;
}

// -1 for w means 150 wide and -1 for h means one default font line high. Yes reports value 1 and
// No value 0 through the same callback, and a single Close button reports 1.
WM_CONFIRM::WM_CONFIRM(INT_S16 w, INT_S16 h, const char* title_text, INT_U8 shown, WM_EVENT_CALLBACK callback,
                       void* pointer, INT_S16 px, INT_S16 py, INT_U8 single, INT_S16 line_capacity,
                       const DIALOG_EFFECTS* effects_record, WM_EVENT_CALLBACK text_callback, void* text_pointer,
                       PTR_INT_CAST text_value)
    : WM_CONFIRM(px, py, w == -1 ? 150 : w, h == -1 ? (INT_S16)default_font_height() : h, title_text, shown,
                 effects_record)
{
    // Only widens, to fit the title, before centring so that the centred position uses the final
    // width.
    fit_title(width, height);
    centre(px, py);
    INT_S16 button_y = 0;
    const INT_S16 planned_height = height;
    // The text window can grow the dialog. A changed height moves the centre, so centring is
    // repeated.
    create_text_win(&button_y, line_capacity, text_callback, text_pointer, text_value);
    if (height != planned_height)
        centre(px, py);
    if (single)
        layout_buttons(button_y, 1, "Close", nullptr, nullptr, callback, pointer, 1, nullptr, nullptr, 0, nullptr,
                       nullptr, 0);
    else
        layout_buttons(button_y, 2, "Yes", "No", nullptr, callback, pointer, 1, callback, pointer, 0, nullptr,
                       nullptr, 0);
    finish(shown);
}

WM_CONFIRM::~WM_CONFIRM() = default;

// The width is the largest of the title width, three times the widest label with frame gaps plus
// margins, and the current width. The height fits four button heights below the top inset.
WM_CONFIRM* WM_CONFIRM::construct_general(INT_S16 w, INT_S16 h, const char* title_text, const char* text1,
                                          const char* text2, const char* text3, INT_U8 shown,
                                          WM_EVENT_CALLBACK callback1, void* pointer1, PTR_INT_CAST value1,
                                          WM_EVENT_CALLBACK callback2, void* pointer2, PTR_INT_CAST value2,
                                          WM_EVENT_CALLBACK callback3, void* pointer3, PTR_INT_CAST value3,
                                          INT_S16 px, INT_S16 py, INT_S16 button_count, INT_S16 line_capacity,
                                          const DIALOG_EFFECTS* effects_record, WM_EVENT_CALLBACK text_callback,
                                          void* text_pointer, PTR_INT_CAST text_value)
{
    WM_CONFIRM* dialog = new WM_CONFIRM(px, py, w == -1 ? 150 : w, h == -1 ? (INT_S16)default_font_height() : h,
                                        title_text, shown, effects_record);
    const WM_STYLE_SET& bs = dialog->contents_style_set;
    const WM_STYLE_SET& fs = dialog->frame_style_set;
    const WM_STYLE_SET& ts = dialog->title_style_set;
    const char* texts[3] = {text1, text2, text3};
    // Tracks the widest button label with its borders; null labels count as borders only.
    INT_S64 widest = 0;
    for (const char* t : texts)
    {
        const INT_S64 b = (INT_S64)horizontal_borders(bs) + tw(t, bs);
        if (b > widest)
            widest = b;
    }
    // The minimum is three Close buttons wide, and never under 150.
    INT_S64 c = 3 * ((INT_S64)horizontal_borders(bs) + tw("Close", bs));
    if (c < 150)
        c = 150;
    // Example: frame gaps summing to 8 and a widest label of 60 give 3 × 68 = 204, which is kept
    // if it is above the Close minimum.
    INT_S64 w1 = 3 * ((INT_S64)fs.border_left_gap + fs.border_right_gap + fs.cell_left_gap + fs.cell_right_gap + widest);
    if (w1 < c)
        w1 = c;
    INT_S64 t = (INT_S64)horizontal_borders(ts) + tw(title_text, ts);
    const INT_S64 least = w1 + 20 + 2 * ((INT_S64)fs.border_left_gap + fs.border_right_gap);
    if (t < least)
        t = least;
    const INT_S64 u = (INT_S64)horizontal_borders(ts) + tw(dialog->get_title_text(), ts) + fs.border_left_gap +
                      fs.border_right_gap;
    if (t < u)
        t = u;
    if (t < dialog->width)
        t = dialog->width;
    // Leaves room for the top inset, the bottom gaps and four button heights, from which
    // create_text_win takes its text area.
    const INT_S64 height_needed = (INT_S64)dialog->top_inset() + fs.border_bottom_gap + fs.cell_bottom_gap +
                                  4 * (INT_S64)dialog->button_height_term();
    dialog->set_size((INT_S16)clamp16(t), (INT_S16)clamp16(height_needed), true);
    dialog->centre(px, py);
    INT_S16 button_y = 0;
    const INT_S16 planned_height = dialog->height;
    dialog->create_text_win(&button_y, line_capacity, text_callback, text_pointer, text_value);
    if (dialog->height != planned_height)
        dialog->centre(px, py);
    // text1 to text3 are the button labels, measured above.
    dialog->layout_buttons(button_y, button_count, text1, text2, text3, callback1, pointer1, value1, callback2,
                           pointer2, value2, callback3, pointer3, value3);
    dialog->finish(shown);
    return dialog;
}

WM_CONFIRM* WM_CONFIRM::construct_with_texts(INT_S16 w, INT_S16 h, const char* title_text, const char* text1,
                                             const char* text2, INT_U8 shown, WM_EVENT_CALLBACK callback1,
                                             void* pointer1, PTR_INT_CAST value1, WM_EVENT_CALLBACK callback2,
                                             void* pointer2, PTR_INT_CAST value2, INT_S16 px, INT_S16 py,
                                             INT_U8 single, INT_S16 line_capacity,
                                             const DIALOG_EFFECTS* effects_record, WM_EVENT_CALLBACK text_callback,
                                             void* text_pointer, PTR_INT_CAST text_value)
{
    WM_CONFIRM* dialog = new WM_CONFIRM(px, py, w == -1 ? 150 : w, h == -1 ? (INT_S16)default_font_height() : h,
                                        title_text, shown, effects_record);
    // The dialog is resized to its title first, then placed.
    dialog->fit_title(dialog->width, dialog->height);
    // Placed at (x, y); -1 centres along that axis.
    const auto place = [&] {
        const INT_S16 cx = px != -1 ? px : (INT_S16)(((INT_S32)get_screen_width(0) - dialog->width) / 2 + align_x(0));
        const INT_S16 cy =
            py != -1 ? py : (INT_S16)(((INT_S32)get_screen_height(0) - dialog->height) / 2 + align_y(0));
        dialog->move_to(cx, cy);
    };
    place();
    INT_S16 button_y = 0;
    const INT_S16 planned_height = dialog->height;
    dialog->create_text_win(&button_y, line_capacity, text_callback, text_pointer, text_value);
    if (dialog->height != planned_height)
        place();
    // single picks one button or two; this path never uses a third button.
    dialog->layout_buttons(button_y, single ? 1 : 2, text1, text2, nullptr, callback1, pointer1, value1, callback2,
                           pointer2, value2, nullptr, nullptr, 0);
    dialog->finish(shown);
    return dialog;
}

WM_CONFIRM* WM_CONFIRM::construct_with_script(INT_S16 px, INT_S16 py, const char* title_text,
                                              const char* const* lines, INT_S16 line_count, INT_U8 shown,
                                              WM_EVENT_CALLBACK callback, void* pointer, INT_U8 single,
                                              const DIALOG_EFFECTS* effects_record)
{
    // Shows captions and no text window. The width fits the widest of the title and the lines, and
    // the buttons go two lines below the last caption.
    const INT_S32 dfh = default_font_height();
    WM_CONFIRM* dialog = new WM_CONFIRM(px, py, 150, (INT_S16)dfh, title_text, shown, effects_record);
    const WM_STYLE_SET& bs = dialog->contents_style_set;
    const WM_STYLE_SET& fs = dialog->frame_style_set;
    const WM_STYLE_SET& ts = dialog->title_style_set;
    // A null list or a count of 0 or less shows no lines.
    const INT_S32 count = lines != nullptr && line_count > 0 ? line_count : 0;

    INT_S64 m = (INT_S64)horizontal_borders(ts) + tw(title_text, ts);
    for (INT_S32 i = 0; i < count; i++)
    {
        const INT_S64 lw = tw(lines[i], fs);
        if (lw > m)
            m = lw;
    }
    // Adds six pixels beyond the frame and cell gaps; cell gaps of 0xFFFF count as 1.
    INT_S64 w = (INT_S64)fs.border_left_gap + fs.border_right_gap + cell_gap(fs.cell_left_gap) +
                cell_gap(fs.cell_right_gap) + 6 + m;
    INT_S64 c = 3 * ((INT_S64)horizontal_borders(bs) + tw("Close", bs));
    if (c < 150)
        c = 150;
    if (w < c)
        w = c;
    const INT_S64 u = (INT_S64)horizontal_borders(ts) + tw(dialog->get_title_text(), ts) + fs.border_left_gap +
                      fs.border_right_gap;
    if (w < u)
        w = u;
    if (w < dialog->width)
        w = dialog->width;
    // Leaves one line above the captions and one below. Example: 3 lines at a font height of 16
    // put the buttons at y = 80.
    const INT_S32 button_y = clamp16(((INT_S64)count + 2) * dfh);
    const INT_S64 h = (INT_S64)button_y + dialog->top_inset() + fs.border_bottom_gap + fs.cell_bottom_gap +
                      dialog->button_height_term();
    dialog->set_size((INT_S16)clamp16(w), (INT_S16)clamp16(h), true);
    dialog->centre(px, py);

    const INT_S32 cw = dialog->client_width();
    // Line spacing uses the frame font height unless it is 0xFFFF, in which case the default font
    // height is used.
    const INT_S32 line_height = fs.font_y_sz != 0xFFFF ? fs.font_y_sz : dfh;
    const ARGB_COLOUR none = 0;
    for (INT_S32 i = 0; i < count; i++)
    {
        // Each line is centred in the client width, and the first sits one line below the top.
        const INT_S32 lx = (cw - tw(lines[i], fs)) / 2;
        const INT_S32 ly = clamp16((INT_S64)(i + 1) * line_height);
        // Each caption takes the frame font and foreground colour on a zero background, and gets
        // no border gaps.
        WM_SCRIPT* caption = new WM_SCRIPT((INT_S16)lx, (INT_S16)ly, (INT_S16)(lx - 1), (INT_S16)(ly - 1),
                                           lines[i] != nullptr ? lines[i] : "", (INT_S8)fs.font_id, fs.font_x_sz,
                                           fs.font_y_sz, &fs.fg_colour, &none, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                           0xFFFF, 0xFFFF);
        dialog->add_child(caption, true);
    }
    if (single)
        dialog->layout_buttons((INT_S16)button_y, 1, "Close", nullptr, nullptr, callback, pointer, 1, nullptr,
                               nullptr, 0, nullptr, nullptr, 0);
    else
        dialog->layout_buttons((INT_S16)button_y, 2, "Yes", "No", nullptr, callback, pointer, 1, callback, pointer,
                               0, nullptr, nullptr, 0);
    dialog->finish(shown);
    return dialog;
}

void WM_CONFIRM::finish(INT_U8 shown)
{
    // Marks the whole dialog for redraw. It is made visible and dirty only when shown is nonzero,
    // and is tagged as a confirm dialog.
    invalidate();
    visible = dirty = shown;
    type_flags |= WM_TYPE_CONFIRM;
}

// ---- Layout --------------------------------------------------------------------------

INT_S32 WM_CONFIRM::client_width() const
{
    // Width minus the frame border and cell gaps; for example, 200 wide with gaps of 2, 2, 3 and 3
    // leaves 190.
    const WM_STYLE_SET& fs = frame_style_set;
    return clamp16((INT_S64)width - fs.border_left_gap - fs.border_right_gap - fs.cell_left_gap - fs.cell_right_gap);
}

INT_S32 WM_CONFIRM::client_height()
{
    const WM_STYLE_SET& fs = frame_style_set;
    // Height below the top inset, less the bottom border and cell gaps.
    return clamp16((INT_S64)height - top_inset() - fs.border_bottom_gap - fs.cell_bottom_gap);
}

INT_S32 WM_CONFIRM::button_height_term() const
{
    const WM_STYLE_SET& bs = contents_style_set;
    // One button row: the top and bottom border gaps plus the font height.
    return clamp16((INT_S64)style_gap(bs, bs.border_top_gap) + style_gap(bs, bs.border_bottom_gap) +
                   style_font_height(bs));
}

// Takes the title width plus frame borders, never below the current width. It resizes only when
// the requested width is narrower than that, and keeps the requested height.
void WM_CONFIRM::fit_title(INT_S16 requested_width, INT_S16 requested_height)
{
    const WM_STYLE_SET& ts = title_style_set;
    const WM_STYLE_SET& fs = frame_style_set;
    INT_S64 t = (INT_S64)horizontal_borders(ts) + tw(get_title_text(), ts);
    const INT_S64 u = (INT_S64)horizontal_borders(ts) + tw(get_title_text(), ts) + fs.border_left_gap +
                      fs.border_right_gap;
    if (t <= u)
        t = u;
    if (t < width)
        t = width;
    if (requested_width < t)
        set_size((INT_S16)clamp16(t), requested_height, true);
}

void WM_CONFIRM::centre(INT_S16 requested_x, INT_S16 requested_y)
{
    // Centres horizontally on screen 0, keeping the slide end y; a visible dialog is shown again
    // in its new place.
    if (requested_x == -1)
    {
        move_to((INT_S16)(((INT_S32)get_screen_width(0) - width) / 2 + align_x(0)), slide_end_y);
        if (visible)
            show(false);
    }
    // This pass keeps the slide end x, so centring both axes takes two moves.
    if (requested_y == -1)
    {
        move_to(slide_end_x, (INT_S16)(((INT_S32)get_screen_height(0) - height) / 2 + align_y(0)));
        if (visible)
            show(false);
    }
}

void WM_CONFIRM::create_text_win(INT_S16* button_y, INT_S16 line_capacity, WM_EVENT_CALLBACK callback,
                                 void* pointer, PTR_INT_CAST value)
{
    // by is the y of the button row. The text window fills the client area above it, 10 pixels in
    // from each side.
    INT_S32 by = client_height() - button_height_term();
    const INT_S32 cw = client_width();
    auto make = [&](INT_S32 y1, INT_S32 y2) {
        return WM_TEXT_WIN::construct_for_confirm(10, (INT_S16)y1, (INT_S16)(cw - 10), (INT_S16)y2, 2, line_capacity,
                                                  15, &frame_style_set.bg_colour, &contents_style_set.fg_colour,
                                                  &contents_style_set.fg_colour, 0, 1, callback, pointer, value);
    };
    text_win = make(10, by - 10);
    // A window too low for one row shows its message as a bare scroll bar:
    // the margins above and below it give way first, then the dialog grows
    // until the window holds a row above the buttons.
    const INT_S32 one_row = 2 + text_win->gap_top + text_win->gap_bottom + text_win->row_pitch();
    // Example: with by = 30 and one_row = 20, the window is rebuilt from 5 to 24. With by = 15,
    // the dialog first grows by 5 pixels.
    if (text_win->last_visible_row < 0 && by - 19 < one_row)
    {
        if (by < one_row)
        {
            set_size(width, (INT_S16)clamp16((INT_S64)height + one_row - by), true);
            by = client_height() - button_height_term();
        }
        // Any height beyond one row is split evenly above and below the window.
        const INT_S32 margin = by > one_row ? (by - one_row) / 2 : 0;
        delete text_win;
        text_win = make(margin, by - 1 - margin);
    }
    if (button_y != nullptr)
        *button_y = (INT_S16)by;
    // These flags are set on the final window only, after any rebuild.
    text_win->keep_top = 1;
    text_win->box_flags = TEXT_WIN_TOP | TEXT_WIN_LEFT;
    add_child(text_win, true);
}

// Places count buttons of equal width on the row at button_y and stores them in buttons; the slots
// of unused buttons stay null.
void WM_CONFIRM::layout_buttons(INT_S16 button_y, INT_S16 count, const char* text1, const char* text2,
                                const char* text3, WM_EVENT_CALLBACK callback1, void* pointer1, PTR_INT_CAST value1,
                                WM_EVENT_CALLBACK callback2, void* pointer2, PTR_INT_CAST value2,
                                WM_EVENT_CALLBACK callback3, void* pointer3, PTR_INT_CAST value3)
{
    buttons[0] = buttons[1] = buttons[2] = nullptr;
    const WM_STYLE_SET& bs = contents_style_set;
    const INT_S32 borders = horizontal_borders(bs);
    const INT_S32 cells = cell_gap(bs.cell_left_gap) + cell_gap(bs.cell_right_gap);
    INT_S64 w = (INT_S64)borders + tw("Close", bs);
    const char* texts[3] = {text1, text2, text3};
    // text1 is always measured, text2 only when count exceeds 1, and text3 when it exceeds 2.
    // Every button is at least as wide as a bordered Close.
    for (INT_S32 i = 0; i < 3 && (i == 0 || count > i); i++)
    {
        const INT_S64 needed = (INT_S64)borders + tw(texts[i], bs) + cells;
        if (w <= needed)
            w = needed;
    }
    const INT_S32 bw = clamp16(w);
    const INT_S32 hb = button_height_term();
    const INT_S32 cw = client_width();
    const INT_S32 bottom = clamp16((INT_S64)button_y + hb);

    auto make = [&](int slot, INT_S32 x1, const char* text, WM_EVENT_CALLBACK callback, void* pointer,
                    PTR_INT_CAST value) {
        // Coordinates are clamped to 16 bits before the casts.
        WM_BUTTON* button = new WM_BUTTON((INT_U16)(INT_S16)clamp16(x1), (INT_U16)button_y,
                                          (INT_S16)clamp16((INT_S64)x1 + bw), (INT_S16)bottom, &bs, text, nullptr,
                                          callback, pointer, value, BUTTON_ON_RELEASE);
        buttons[slot] = button;
        add_child(button, true);
    };

    if (count == 2)
    {
        // Two buttons split the spare width into three equal gaps. Example: a client width of 300
        // and a button width of 60 give gaps of 60, with the buttons at 60 and 180.
        const INT_S32 g1 = (cw - 2 * bw) / 3;
        const INT_S32 g2 = 2 * (cw - 2 * bw) / 3;
        make(0, g1, text1, callback1, pointer1, value1);
        make(1, g2 + bw, text2, callback2, pointer2, value2);
    }
    else if (count == 3)
    {
        // With three buttons, text3 goes at the left edge and text2 at the right. text1 sits just
        // left of text2, a border width apart.
        make(2, 10, text3, callback3, pointer3, value3);
        make(1, cw - 11 - bw, text2, callback2, pointer2, value2);
        make(0, cw - 11 - borders - 2 * bw, text1, callback1, pointer1, value1);
    }
    else
        make(0, (cw - bw) / 2, text1, callback1, pointer1, value1);
}

// Returns 0 when there is no text window; otherwise it loads in the frame foreground colour and
// returns 1 on success.
INT_U8 WM_CONFIRM::load_text_file(FOLDER* folder, const char* name)
{
    if (text_win == nullptr)
        return 0;
    return text_win->load_file(folder, name, &frame_style_set.fg_colour) ? 1 : 0;
}

// Button callback that returns 2 once the button is released, and 0 otherwise, including for
// objects that are not buttons.
ACTION_CODE WM_CONFIRM::close_on_flag(WM_SCREEN_OBJECT* button, void* /*pointer*/, PTR_INT_CAST /*value*/)
{
    if (button == nullptr || !(button->type_flags & WM_TYPE_BUTTON))
        return 0;
    return static_cast<WM_BUTTON*>(button)->released ? 2 : 0;
}
