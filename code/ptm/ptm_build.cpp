// Building pages and dialogs from records, and capturing the shown page as a
// record: the WM_PTM_APP_INFO members of its building section.
#include <cstring>
#include <new>

#include "core/llist.h"
#include "core/translation.h"
#include "graphics/image.h"
#include "graphics/image_scale.h"
#include "platform/linux/window.h"
#include "ptm/ptm_app_info.h"
#include "ptm/ptm_area_info.h"
#include "ptm/ptm_dialog_info.h"
#include "ptm/ptm_object_factory.h"
#include "ptm/ptm_object_info.h"
#include "ptm/ptm_page_info.h"
#include "ptm/ptm_resources.h"
#include "wm/deletion_guard.h"
#include "wm/dialog.h"
#include "wm/grid.h"
#include "wm/page_manager.h"

namespace
{

// A widget goes into a cell of a grid parent only for a cell the grid has;
// anything else (no cell, a negative index, a column past the grid's) makes
// it an ordinary child.
bool place_in_cell(WM_SCREEN_OBJECT* parent, WM_SCREEN_OBJECT* widget, const WM_PTM_OBJECT_INFO* record)
{
    if ((parent->type_flags & WM_TYPE_GRID) == 0 || record->cell_row < 0 || record->cell_column < 0)
        return false;
    auto* grid = static_cast<WM_GRID*>(parent);
    if (record->cell_column >= grid->column_count)
        return false;
    return grid->set_cell(record->cell_column, record->cell_row, widget) != nullptr;
}

// Draws the page's image, scaled to the rectangle, into the page manager's
// background of screen 0.
void draw_page_background(WM_PAGE_MANAGER* manager, PAGE_AREA* area_widget, const IMAGE* source, INT_S16 x,
                          INT_S16 y, INT_S16 w, INT_S16 h)
{
    // The copy takes the pixels as they are; only drawing it onto the screen
    // image blends.
    IMAGE copy;
    copy.create(source->width, source->height);
    copy.copy_from(source, 0, 0, 0, 0, source->width, source->height, 1);
    copy.scale((INT_U16)w, (INT_U16)h, fast_image_scaling == 0);
    area_widget->invalidate_screen();
    IMAGE& screen = manager->screen_images[0];
    const bool had_size = screen.width > 0 && screen.height > 0;
    screen.create((INT_S16)get_screen_width(0), (INT_S16)get_screen_height(0));
    if (!had_size)
    {
        const ARGB_COLOUR black = 0xFF000000;
        screen.clear(&black, 1);
    }
    if (screen.width > 0 && screen.height > 0)
        copy.draw(x, y, &screen, 0);
}

// One record per widget of the list (a caption record, as nothing more is
// known of a live widget), added to the page or under the object record.
void capture_widgets(PTRLLIST* widgets, WM_PTM_PAGE_INFO* page, WM_PTM_OBJECT_INFO* object)
{
    if (widgets == nullptr)
        return;
    for (LLIST_NODE* node = widgets->head; node != nullptr; node = node->next)
    {
        auto* widget = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
        WM_PTM_OBJECT_INFO* added = nullptr;
        if (page != nullptr)
        {
            if (page->add_object(WM_TYPE_SCRIPT, 0))
                added = &page->objects[page->object_count - 1];
        }
        else if (object->add_child(WM_TYPE_SCRIPT, 0))
            added = &object->children[object->child_count - 1];
        if (added != nullptr)
            added->capture_object(widget);
    }
}

}   // namespace

void WM_PTM_APP_INFO::create_dialog_objects(WM_SCREEN_OBJECT* parent, WM_EVENT_CALLBACK callback,
                                            WM_PTM_OBJECT_INFO* records, INT_S32 count)
{
    if (records == nullptr)
        return;
    for (INT_S32 i = 0; i < count; i++)
    {
        WM_PTM_OBJECT_INFO* record = &records[i];
        WM_SCREEN_OBJECT* widget = create_object_from_record(record, callback);
        if (widget == nullptr)
            continue;
        if (parent != nullptr && !place_in_cell(parent, widget, record))
            parent->add_child(widget, true);
        // The application's callback (here or for a child) may delete the
        // widget or the object the records are built into: the building
        // stops at what is gone.
        bool parent_gone = false, widget_gone = false;
        bool* unused = nullptr;
        WM_DELETION_GUARD parent_guard(parent != nullptr ? parent->deleted_flag : unused, &parent_gone);
        WM_DELETION_GUARD widget_guard(widget->deleted_flag, &widget_gone);
        if (record->child_count > 0)
            create_dialog_objects(widget, callback, record->children, record->child_count);
        if (!widget_gone && callback != nullptr && record->creation_id != 0)
            (void)callback(widget, reinterpret_cast<void*>((PTR_INT_CAST)record->creation_id), record->user_value);
        if (parent_gone)
            return;
    }
}

WM_DIALOG* WM_PTM_APP_INFO::create_dialog(const char* dialog_name, WM_EVENT_CALLBACK callback, void* user_pointer,
                                          PTR_INT_CAST user_value, DIALOG_EFFECTS* effects)
{
    if (dialog_name == nullptr)
        return nullptr;
    WM_PTM_DIALOG_INFO* found = nullptr;
    for (INT_S32 i = 0; i < dialog_count && found == nullptr; i++)
        if (dialogs[i] != nullptr && dialogs[i]->name != nullptr && strcmp(dialogs[i]->name, dialog_name) == 0)
            found = dialogs[i];
    if (found == nullptr)
        return nullptr;
    // A record without a title still gets a title bar, with the empty text.
    const char* title_text = translate(found->title);
    auto* dialog = new (std::nothrow) WM_DIALOG((INT_S16)found->x, (INT_S16)found->y, (INT_S16)found->width,
                                                (INT_S16)found->height, title_text, nullptr, nullptr, nullptr, effects);
    if (dialog == nullptr)
        return nullptr;
    dialog->user_pointer = user_pointer;
    dialog->user_value = user_value;
    create_dialog_objects(dialog, callback, found->objects, found->object_count);
    return dialog;
}

bool WM_PTM_APP_INFO::build_page(INT_U32 page_id, WM_EVENT_CALLBACK callback, INT_S32 area)
{
    WM_PAGE_MANAGER* manager = page_manager;
    if (manager == nullptr)
        return false;
    const INT_S32 index = area == -1 ? manager->current_index : area;
    if (index < 0 || index >= area_count)
        return false;
    // An adopted page manager may have fewer areas than there are records.
    PAGE_AREA* area_widget = manager->area_at((INT_S16)index);
    if (area_widget == nullptr)
        return false;
    WM_PTM_PAGE_INFO* page = find_page(page_id, index);
    if (page == nullptr)
        return false;

    const IMAGE* background = page->image != nullptr ? page->image->image : nullptr;
    if (background != nullptr && background->width > 0 && background->height > 0)
        draw_page_background(manager, area_widget, background, area_widget->get_x(), area_widget->get_y(),
                             area_widget->get_width(), area_widget->get_height());

    create_dialog_objects(area_widget, callback, page->objects, page->object_count);
    if (area_widget->current >= 0 && area_widget->current < PAGE_HISTORY_SIZE)
        area_widget->history[area_widget->current].id = page_id;
    return true;
}

bool WM_PTM_APP_INFO::capture_page_and_save(FOLDER* folder, const char* file_name, INT_S16 area,
                                            INT_U8 with_image_cache)
{
    if (area_count == 0 && !add_area())
        return false;
    const INT_S32 index = area >= 0 && area < area_count ? area : 0;
    WM_PTM_AREA_INFO& record = areas[index];
    if (record.add_page())
    {
        WM_PTM_PAGE_INFO* page = &record.pages[record.page_count - 1];
        PAGE_AREA* shown = page_manager != nullptr ? page_manager->current_area : nullptr;
        if (shown != nullptr)
            capture_widgets(&shown->children, page, nullptr);
    }
    FOLDER here;
    return save(folder != nullptr ? *folder : here, file_name, with_image_cache);
}

void WM_PTM_APP_INFO::add_object_records(PTRLLIST* widgets, WM_PTM_PAGE_INFO* page, WM_PTM_OBJECT_INFO* object)
{
    if (page == nullptr && object == nullptr)
        return;
    capture_widgets(widgets, page, object);
}
