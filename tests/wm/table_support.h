#pragma once
// Shared by the table tests: a page manager over a 240 x 180 back buffer whose
// text measures one pixel a byte and is 10 pixels high, style sets with
// explicit gaps so every toolbar size can be worked out by hand, and a
// populate callback that records what the table hands it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "menu_support.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/flags_select.h"
#include "wm/floating_menu.h"
#include "wm/grid.h"
#include "wm/menu.h"
#include "wm/range_selector.h"
#include "wm/table.h"
#include "wm/text_edit.h"
#include "wm/text_edit_dialog.h"

namespace table_test
{

using namespace menu_test;

// What the last populate call saw.
struct POPULATE_LOG
{
    int calls = 0;
    INT_S32 page = -1;
    INT_S16 sort = 0;
    INT_S16 filter = -2;
    INT_U64 shown = 0;
    PTR_INT_CAST user = 0;
};

inline POPULATE_LOG populate_log;
inline int clear_calls = 0;

inline void record_populate(WM_TABLE* table, PARAMETER* page, INT_U8* column_visible, INT_S16 sort, INT_S16 filter,
                            PTR_INT_CAST user)
{
    populate_log.calls++;
    populate_log.page = page->get_int(&page->value);
    populate_log.sort = sort;
    populate_log.filter = filter;
    populate_log.user = user;
    populate_log.shown = 0;
    for (INT_S16 k = 0; k < table->column_count; k++)
        if (column_visible[k])
            populate_log.shown |= (INT_U64)1 << k;
}

inline void count_clear(WM_TABLE*, PTR_INT_CAST)
{
    clear_calls++;
}

// Construction arguments with the defaults most tests want.
struct TABLE_ARGS
{
    INT_U16 x1 = 10, y1 = 20, x2 = 229, y2 = 169;
    INT_U16 pages = 1;
    INT_U16 row_gap = 5;
    // Titles "C0", "C1", ...; hints "Hint 0", ...; widths 1; shown by default
    // unless listed in hidden.
    INT_U16 column_count = 4;
    std::vector<int> hidden;
    std::vector<const char*> filters;
    INT_U8 flags = 0;
    INT_U16 gap = 4;
    INT_U16 selector_width = 90;
    const char* cell_widths = nullptr;
    INT_U16 search_width = 0;
    INT_U8 rebuild = 1;
};

class TABLE_TEST : public MENU_TEST
{
protected:
    void SetUp() override
    {
        MENU_TEST::SetUp();
        // The table's menus and dialogs take the default effects: none here,
        // so pop-ups open and close at once.
        saved_dialog_effects = default_dialog_effects;
        saved_menu_effects = default_menu_effects;
        default_dialog_effects = NO_EFFECTS;
        default_menu_effects = NO_EFFECTS;
        init_table_texts();
        populate_log = POPULATE_LOG();
        clear_calls = 0;
        ARGB_COLOUR background = BACKGROUND;
        manager->screen_images[0].clear(&background, 1);
        back_buffer.font = 60;   // unloaded: one pixel a byte
        back_buffer.char_width = 8;
        back_buffer.char_height = 10;
        // Menus: 2-pixel gaps, so a face is its bytes + 4 wide and 14 high.
        set_gaps(&menu_style, 2, 2, 2, 2);
        menu_style.shading_type = 4;
        menu_style.bg_colour = 0xFF808080;
        menu_style.fg_colour = 0xFF000000;
        // Label: 3 + 3 beside the text, 2 + 2 above and below.
        set_gaps(&label_style, 3, 3, 2, 2);
        // Page cells: 4 + 4 above and below, so the selector wants 18.
        set_gaps(&page_style, 1, 1, 4, 4);
        page_style.shading_type = 4;
        page_style.bg_colour = 0xFF606060;
        set_gaps(&cell_style, 1, 1, 1, 1);
        cell_style.cell_left_gap = cell_style.cell_right_gap = cell_style.cell_top_gap = cell_style.cell_bottom_gap =
            0;
        cell_style.x_spacing = cell_style.y_spacing = 0;
        cell_style.bg_colour = 0xFF404040;
        for (WM_STYLE_SET* header : {&header_style, &minus_style, &plus_style})
        {
            set_gaps(header, 1, 1, 1, 1);
            header->shading_type = 4;
        }
        header_style.bg_colour = 0xFF0000A0;
        minus_style.bg_colour = 0xFF00A000;
        plus_style.bg_colour = 0xFFA00000;
        for (WM_STYLE_SET* s : {&menu_style, &label_style, &page_style, &cell_style, &header_style, &minus_style,
                                &plus_style})
        {
            s->font_x_sz = 8;
            s->font_y_sz = 10;
        }
    }

    void TearDown() override
    {
        // Tables and dialogs die with the page manager's areas and pop-ups.
        MENU_TEST::TearDown();
        default_dialog_effects = saved_dialog_effects;
        default_menu_effects = saved_menu_effects;
        init_table_texts();
    }

    static void set_gaps(WM_STYLE_SET* s, INT_U16 l, INT_U16 r, INT_U16 t, INT_U16 b)
    {
        s->border_left_gap = l;
        s->border_right_gap = r;
        s->border_top_gap = t;
        s->border_bottom_gap = b;
    }

    // The table, added to the current area.
    WM_TABLE* make_table(const TABLE_ARGS& a, bool add = true)
    {
        const INT_U16 n = a.column_count;
        columns.reset(new TABLE_COLUMN[n > 0 ? n : 1]);
        for (INT_U16 k = 0; k < n; k++)
        {
            columns[k].width = 1;
            columns[k].visible_by_default = 1;
            columns[k].title.set(("C" + std::to_string(k)).c_str());
            columns[k].hint.set(("Hint " + std::to_string(k)).c_str());
        }
        for (int k : a.hidden)
            columns[k].visible_by_default = 0;
        WM_TABLE* table = new WM_TABLE(
            a.x1, a.y1, a.x2, a.y2, a.pages, a.row_gap, n, columns.get(), a.filters.empty() ? nullptr : a.filters.data(),
            (INT_U16)a.filters.size(), record_populate, a.flags, &menu_style, &popup_style, &label_style, &page_style,
            &page_style, &page_style, &page_style, &page_style, &cell_style, &header_style, &minus_style, &plus_style,
            nullptr, &item_style, &alternate_style, nullptr, nullptr, nullptr, nullptr, nullptr, a.gap,
            a.selector_width, a.cell_widths, a.search_width, a.rebuild);
        if (add)
            manager->current_area->add_child(table, false);
        return table;
    }

    // Frames with the pointer away and no button, so pending requests apply
    // and closing pop-ups finish.
    void idle_frames(int n = 1)
    {
        for (int i = 0; i < n; i++)
            frame(1, 1, false, 100);
    }

    // Press and release in the middle of a widget.
    void click_on(const WM_SCREEN_OBJECT* w)
    {
        click((INT_S16)(w->x + w->width / 2), (INT_S16)(w->y + w->height / 2));
    }

    static WM_BUTTON* header(WM_TABLE* table, INT_S16 position)
    {
        return static_cast<WM_BUTTON*>(table->grid->get_cell(position, 0));
    }

    static std::string text_of(const WM_SCRIPT* caption)
    {
        char buffer[300];
        caption->text.to_text(&caption->text.value, buffer, sizeof buffer);
        return buffer;
    }

    // The topmost pop-up carrying the type bit, or null.
    template <typename T> static T* top_popup(INT_U64 type)
    {
        return static_cast<T*>(find_visible_popup(type));
    }

    WM_STYLE_SET menu_style;
    WM_STYLE_SET label_style;
    WM_STYLE_SET page_style;
    WM_STYLE_SET cell_style;
    WM_STYLE_SET header_style;
    WM_STYLE_SET minus_style;
    WM_STYLE_SET plus_style;
    std::unique_ptr<TABLE_COLUMN[]> columns;
    DIALOG_EFFECTS saved_dialog_effects{};
    DIALOG_EFFECTS saved_menu_effects{};
};

}   // namespace table_test
