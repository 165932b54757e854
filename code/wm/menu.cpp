/*
 * A button that opens and closes a floating pop-up menu it owns. The constructors set up the
 * button, and init builds the pop-up, hides it and places it beside the button. A press runs
 * toggle_popup, which closes a drawn pop-up or else runs the optional open callback, puts the
 * pop-up on the popup list and shows it. position_popup puts the pop-up below, above, left of or
 * right of the button, and turns it to the opposite side when it does not fit the page area. Menus
 * can be joined in a ring, so that while one is open, pointing at another member opens that one in
 * its place.
 */
#include "wm/menu.h"

#include "platform/linux/event_pump.h"
#include "wm/deletion_guard.h"
#include "wm/floating_menu.h"
#include "wm/page_manager.h"
#include "wm/redraw.h"

// Used by init for any menu built without an effects record.
DIALOG_EFFECTS default_menu_effects = {0x60, 100, 200, 0xE0};
// Read by init: 1 makes new menus plain buttons and 2 auto-activating ones; any other value keeps
// the kind the button constructor chose.
INT_S32 default_menu_kind = 0;

namespace
{

// The spacing of a style set; an unset one counts as none.
INT_S16 spacing_of(INT_U16 value)
{
    return value == 0xFFFF ? 0 : (INT_S16)value;
}

}   // namespace

// The button spans inclusive corners, so px 10 with w 50 ends at 59, and toggle_popup is its press
// action.
WM_MENU::WM_MENU(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, const char* label, INT_S32 placement_in,
                 const WM_STYLE_SET* button_style, const WM_STYLE_SET* popup_style, const WM_STYLE_SET* item_style,
                 const WM_STYLE_SET* alternate_item_style, const WM_STYLE_SET* separator_style,
                 const WM_STYLE_SET* up_arrow_style, const WM_STYLE_SET* down_arrow_style,
                 const DIALOG_EFFECTS* effects_record, const WM_STYLE_SET* submenu_popup_style)
    : WM_BUTTON((INT_U16)px, (INT_U16)py, (INT_S16)(px + w - 1), (INT_S16)(py + h - 1), button_style, label, nullptr,
                toggle_popup, nullptr, 0, BUTTON_ON_PRESS),
      popup(nullptr), placement(placement_in), open(0), parent(nullptr), open_callback(nullptr), open_callback_a(0),
      open_callback_b(0), gap_x(0), gap_y(0), ring_next(nullptr), ring_prev(nullptr)
{
    // toggle_popup casts its pointer argument to WM_MENU, so the user pointer must be this menu.
    user_pointer = this;
    init(placement_in, popup_style, item_style, alternate_item_style, separator_style, up_arrow_style,
         down_arrow_style, effects_record, submenu_popup_style);
    // Set after init, because init zeroes both gaps; button_style is dereferenced here, so it must
    // not be null.
    gap_x = spacing_of(button_style->x_spacing);
    gap_y = spacing_of(button_style->y_spacing);
}

// Builds a pop-up style from the given colours, each missing colour becoming 0, and passes no
// item, separator or arrow styles to init.
WM_MENU::WM_MENU(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, const ARGB_COLOUR* background,
                 const ARGB_COLOUR* foreground, const ARGB_COLOUR* highlight, const ARGB_COLOUR* highlight_text,
                 const char* label, INT_U8 shown, INT_S32 placement_in, const DIALOG_EFFECTS* effects_record)
    : WM_BUTTON(shown, toggle_popup, nullptr, 0), popup(nullptr), placement(placement_in), open(0), parent(nullptr),
      open_callback(nullptr), open_callback_a(0), open_callback_b(0), gap_x(0), gap_y(0), ring_next(nullptr),
      ring_prev(nullptr)
{
    user_pointer = this;
    WM_BUTTON::init((INT_U16)px, (INT_U16)py, (INT_S16)(px + w - 1), (INT_S16)(py + h - 1), label, background,
                    background, highlight, BUTTON_PLAIN, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                    0xFFFF, BUTTON_ON_PRESS);
    frame_sides = 15;
    draw_flags = 0;
    if (foreground != nullptr)
        text_colour = *foreground;
    WM_STYLE_SET popup_style;
    popup_style.fg_colour = foreground != nullptr ? *foreground : 0;
    popup_style.bg_colour = background != nullptr ? *background : 0;
    popup_style.highlight_colour = highlight != nullptr ? *highlight : 0;
    popup_style.highlight_text_colour = highlight_text != nullptr ? *highlight_text : 0;
    popup_style.ssf = SSF_DRAW_BORDER | SSF_OUTSTANDING_BORDER;
    popup_style.shading_flags = 15;
    popup_style.visible = shown;
    init(placement_in, &popup_style, nullptr, nullptr, nullptr, nullptr, nullptr, effects_record, nullptr);
}

// Unlinking first keeps ring neighbours from pointing at a freed menu; the pop-up is taken off the
// popup list before it is deleted.
WM_MENU::~WM_MENU()
{
    unlink_ring();
    if (popup != nullptr)
    {
        if (open || popup_list_contains(popup))
            remove_popup(this, popup, false, false);
        delete popup;
        popup = nullptr;
    }
}

// Resets the open state, ring links and gaps, then builds a new pop-up at the button's corner.
// Without an item style, the items take the colours and font of the pop-up style, or of the
// default dialog frame style, left-justified and auto-depressing.
void WM_MENU::init(INT_S32 placement_in, const WM_STYLE_SET* popup_style, const WM_STYLE_SET* item_style,
                   const WM_STYLE_SET* alternate_item_style, const WM_STYLE_SET* separator_style,
                   const WM_STYLE_SET* up_arrow_style, const WM_STYLE_SET* down_arrow_style,
                   const DIALOG_EFFECTS* effects_record, const WM_STYLE_SET* submenu_popup_style)
{
    open = 0;
    unlink_ring();
    placement = placement_in;
    open_callback = nullptr;
    open_callback_a = open_callback_b = 0;
    gap_x = gap_y = 0;

    // Runs before default_dialog_frame_style may be read below.
    WM_DIALOG::init_default_styles();
    WM_STYLE_SET items;
    if (item_style != nullptr)
        items.copy(item_style);
    else
    {
        const WM_STYLE_SET& from = popup_style != nullptr ? *popup_style : default_dialog_frame_style;
        items.fg_colour = from.fg_colour;
        items.bg_colour = from.bg_colour;
        items.highlight_colour = from.highlight_colour;
        items.highlight_text_colour = from.highlight_text_colour;
        items.font_id = from.font_id;
        items.font_x_sz = from.font_x_sz;
        items.font_y_sz = from.font_y_sz;
        items.ssf = SSF_LEFT_JUSTIFY_TEXT;
        items.ssef = SSEF_AUTO_DEPRESS;
    }

    popup = new WM_FLOATING_MENU(x, y, nullptr, popup_style, popup_style, &items, alternate_item_style, 0, 1,
                                 separator_style, up_arrow_style, down_arrow_style,
                                 effects_record != nullptr ? effects_record : &default_menu_effects,
                                 submenu_popup_style);
    popup->owner = this;
    popup->min_width = popup_min_width();
    // With not_owned set, toggle_popup closes this pop-up with argument 0.
    popup->not_owned = 1;
    // Closed until opened: out of the pop-up list and hidden.
    popup->hide(false, false);

    if (default_menu_kind == 1 || default_menu_kind == 2)
    {
        kind = default_menu_kind == 1 ? BUTTON_PLAIN : BUTTON_AUTO_ACTIVATE;
        redraw_label();
    }
    type_flags |= WM_TYPE_MENU;
    // Moves the pop-up from the button's corner to its side.
    position_popup();
}

// The button width minus the frame's four horizontal gaps, floored at 0: width 120 with gaps 2, 2,
// 4 and 4 gives 108, and width 8 gives 0.
INT_S16 WM_MENU::popup_min_width() const
{
    if (popup == nullptr)
        return 0;
    const WM_STYLE_SET& f = popup->frame_style_set;
    const INT_S32 w = width - (f.border_left_gap + f.border_right_gap + f.cell_left_gap + f.cell_right_gap);
    return (INT_S16)(w < 0 ? 0 : w);
}

// Used when update closes the pop-up itself, so the button is not left drawn pressed.
void WM_MENU::clear_button_states()
{
    down = 0;
    armed = 0;
    mouse_over = 0;
    repeating = 0;
    redraw_label();
}

// Closes the pop-up when it is listed and drawn. Otherwise it runs the open callback, lists the
// pop-up once, refills its items, shows it, places it and marks the menu open.
ACTION_CODE WM_MENU::toggle_popup(WM_SCREEN_OBJECT*, void* menu_pointer, PTR_INT_CAST)
{
    WM_MENU* menu = static_cast<WM_MENU*>(menu_pointer);
    if (menu == nullptr || menu->popup == nullptr)
        return 0;
    WM_FLOATING_MENU* popup = menu->popup;
    if (popup_list_contains(popup) && popup->drawn)
    {
        popup->close(popup->not_owned ? 0 : 1);
        return 0;
    }
    if (menu->open_callback != nullptr)
    {
        // The callback may delete the menu; once it has, nothing of it is touched.
        WM_DELETION_GUARD guard(menu->deleted_flag);
        menu->open_callback(menu, menu->open_callback_a, menu->open_callback_b);
        if (guard.gone())
            return 0;
    }
    if (!popup_list_contains(popup))
        add_popup(menu, popup, false);
    popup->reset_items();
    popup->show(false);
    // Placed after reset_items and show, so the placement uses the pop-up's size with its current
    // items.
    menu->position_popup();
    menu->open = 1;
    return 0;
}

// Placement 0 is below, 1 above, 2 left and 3 right; any other value leaves the pop-up where it
// is. The first pass measures the pop-up after relayout. If it does not fit, the side is turned
// once and the second pass places it there without checking again.
void WM_MENU::position_popup()
{
    if (popup == nullptr)
        return;
    // Two passes at most: the side chosen on the first is kept on the second.
    for (int pass = 0; pass < 2; pass++)
    {
        const INT_S32 pw = popup->get_width(), ph = popup->get_height();
        switch (placement)
        {
        case 0:
            popup->move_to(x, (INT_S16)(y + height + gap_y));
            break;
        case 1:
            popup->move_to(x, (INT_S16)(y - ph - gap_y));
            break;
        case 2:
            popup->move_to((INT_S16)(x - pw - gap_x), y);
            break;
        case 3:
            popup->move_to((INT_S16)(x + width + gap_x), y);
            break;
        default:
            break;
        }
        popup->relayout();
        if (pass == 1)
            break;
        const INT_S32 w2 = popup->get_width(), h2 = popup->get_height();
        INT_S16 left, top, right, bottom;
        get_page_area_rect(&left, &top, &right, &bottom);
        const INT_S32 below = y + height + gap_y + h2;
        const INT_S32 above = y - gap_y - h2;
        const INT_S32 left_side = x - w2 - gap_x;
        const INT_S32 right_side = x + width + gap_x + w2;
        INT_S32 turned = placement;
        switch (placement)
        {
        case 0:
            // Turns up only when it overflows below and fits above: bottom 479, y 400, height 20,
            // gap 0 and pop-up height 100 give below 520 and above 300, so placement becomes 1.
            if (!(below <= bottom || above <= top))
                turned = 1;
            break;
        case 1:
            // Turns down only when it overflows above (above less than top) and fits below.
            if (!(below >= bottom || above >= top))
                turned = 0;
            break;
        case 2:
            if (!(left_side >= left || right_side >= right))
                turned = 3;
            break;
        case 3:
            if (!(left_side <= left || right_side <= right))
                turned = 2;
            break;
        default:
            break;
        }
        // Unchanged side: the first pass's position stands.
        if (turned == placement)
            break;
        // Kept in placement, so later calls start from the turned side.
        placement = turned;
    }
}

// Inserts this menu just before other in other's ring, or forms a two-member ring with a lone
// other. Unlinking first keeps a menu in only one ring. For example, linking C to A in ring A, B
// sets B.next and A.prev to C, giving A, B, C.
WM_MENU* WM_MENU::link_ring(WM_MENU* other)
{
    unlink_ring();
    if (other == nullptr || other == this)
        return this;
    if (other->ring_next == nullptr)
    {
        other->ring_next = other->ring_prev = this;
        ring_next = ring_prev = other;
        return this;
    }
    WM_MENU* before = other->ring_prev;
    before->ring_next = this;
    ring_prev = before;
    ring_next = other;
    other->ring_prev = this;
    return this;
}

// Joins the neighbours around this menu.
WM_MENU* WM_MENU::unlink_ring()
{
    if (ring_next == nullptr)
        return this;
    // In a two-member ring, both links point at the other member, which is left unlinked rather
    // than pointing at itself.
    if (ring_next == ring_prev)
        ring_next->ring_next = ring_next->ring_prev = nullptr;
    else
    {
        ring_prev->ring_next = ring_next;
        ring_next->ring_prev = ring_prev;
    }
    ring_next = ring_prev = nullptr;
    return this;
}

// Walks the ring from this menu and returns the first member under the point, which may be this
// menu; null when the menu is not linked.
WM_MENU* WM_MENU::ring_member_at(INT_S16 px, INT_S16 py)
{
    if (ring_next == nullptr)
        return nullptr;
    WM_MENU* member = this;
    do
    {
        if (member->is_over(px, py))
            return member;
        member = member->ring_next;
    } while (member != nullptr && member != this);
    return nullptr;
}

// ---- Overrides --------------------------------------------------------------------------

void WM_MENU::set_hot_key(INT_U32 keysym)
{
    hot_key = keysym;
    if (popup != nullptr)
        popup->extra_cancel_key = keysym;
}

void WM_MENU::set_depth(INT_S16 new_depth)
{
    if (popup != nullptr)
        popup->set_depth(new_depth);
    WM_BUTTON::set_depth(new_depth);
}

void WM_MENU::move_to(INT_S16 new_x, INT_S16 new_y)
{
    if (new_x == x && new_y == y)
        return;
    WM_BUTTON::move_to(new_x, new_y);
    position_popup();
}

void WM_MENU::set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children)
{
    if (new_width == width && new_height == height)
        return;
    // Read before the button resizes; a pop-up that was visible then is shown again after
    // relayout.
    const bool was_visible = popup != nullptr && popup->visible;
    WM_BUTTON::set_size(new_width, new_height, resize_children);
    if (popup != nullptr)
    {
        popup->min_width = popup_min_width();
        popup->relayout();
        if (was_visible)
            popup->show(false);
    }
    position_popup();
}

void WM_MENU::hide(bool hide_popups, bool recursive)
{
    WM_BUTTON::hide(hide_popups, recursive);
    if (popup != nullptr)
        popup->hide_all();
}

// A pop-up that was closed elsewhere while open is still set is taken off the popup list here, and
// the menu counts as closed.
ACTION_CODE WM_MENU::process()
{
    if (open && popup != nullptr && !popup->visible)
    {
        remove_popup(this, popup, false, false);
        open = 0;
    }
    return WM_BUTTON::process();
}

// Opens this menu when the pointer has moved to it from an open ring member. Unlike toggle_popup,
// it places the pop-up before the callback, skips effects and leaves the button drawn pressed.
void WM_MENU::open_from_ring()
{
    position_popup();
    if (open_callback != nullptr)
    {
        WM_DELETION_GUARD guard(deleted_flag);
        open_callback(this, open_callback_a, open_callback_b);
        if (guard.gone())
            return;
    }
    popup->hide(false, false);
    popup->skip_effects = 1;
    if (!popup_list_contains(popup))
        add_popup(this, popup, false);
    popup->reset_items();
    popup->show(false);
    open = 1;
    down = 1;
    redraw_label();
}

// Once the base update has passed and the open pop-up has settled, a pointer outside both the
// button and the pop-up tree either switches to the ring member under it or, for auto-activating
// menus, closes the pop-up.
ACTION_CODE WM_MENU::update(bool popups)
{
    if (!visible)
        return 0;
    // A child's per-frame call-out may delete the menu, whatever it answers.
    bool gone = false;
    ACTION_CODE result;
    {
        WM_DELETION_GUARD guard(deleted_flag, &gone);
        result = WM_BUTTON::update(popups);
    }
    if (gone || result != 0)
        return result;
    if (!open || popup == nullptr || !popup->visible)
        return 0;
    // Waits while a fade or slide is still running, so the pop-up is not closed mid-effect.
    if (popup->alpha != popup->target_alpha || popup->x != popup->slide_end_x || popup->y != popup->slide_end_y)
        return 0;
    const INT_S16 px = mouse_x, py = mouse_y;
    if (WM_BUTTON::is_over(px, py) || popup->is_over_tree(px, py))
        return 0;
    if (ring_next != nullptr)
    {
        WM_MENU* other = ring_member_at(px, py);
        // Only an enabled member with a pop-up takes over; otherwise the auto-activate rule below
        // applies.
        if (other != nullptr && other != this && other->enabled && other->popup != nullptr)
        {
            popup->skip_effects = 1;
            popup->close(0);
            clear_button_states();
            other->open_from_ring();
            return 0;
        }
    }
    // A plain menu stays open when the pointer leaves; only a press closes it.
    if (kind == BUTTON_AUTO_ACTIVATE)
    {
        popup->close(0);
        clear_button_states();
    }
    return 0;
}
