// Pages as objects: WM_PAGE_BASE and the trampolines that the page manager
// calls through a page object's history entry.
#include "wm/page_base.h"

INT_U8 page_handler_missing = 0;

namespace
{

// The page object of the current history entry of the manager's current
// area. Only entries built by page_build hold one: while a function page is
// current there (another area's per-frame function may run with it selected)
// the data is no page object.
WM_PAGE_BASE* current_page_object()
{
    WM_PAGE_MANAGER* manager = page_manager;
    if (manager == nullptr || manager->current_area == nullptr)
        return nullptr;
    PAGE_AREA* area = manager->current_area;
    const PAGE_HISTORY_ENTRY& entry = area->history[area->current];
    if (entry.build != page_build)
        return nullptr;
    return static_cast<WM_PAGE_BASE*>(entry.data);
}

}   // namespace

WM_PAGE_BASE::WM_PAGE_BASE() : value(0), area(-1), page_manager(nullptr) {}

WM_PAGE_BASE::~WM_PAGE_BASE() = default;

PAGE_AREA* WM_PAGE_BASE::page_area()
{
    WM_PAGE_MANAGER* manager = page_manager != nullptr ? page_manager : ::page_manager;
    if (manager == nullptr)
        return nullptr;
    return manager->area_at((INT_S16)(area == -1 ? manager->current_index : area));
}

void WM_PAGE_BASE::add_object(WM_SCREEN_OBJECT* object, bool relative)
{
    PAGE_AREA* a = page_area();
    if (a != nullptr && object != nullptr)
        a->add_child(object, relative);
}

void WM_PAGE_BASE::remove_object(WM_SCREEN_OBJECT* object, bool destroy, bool make_relative)
{
    PAGE_AREA* a = page_area();
    if (a != nullptr && object != nullptr)
        a->remove_child(object, destroy, make_relative);
}

INT_S16 WM_PAGE_BASE::get_area_width()
{
    PAGE_AREA* a = page_area();
    return a != nullptr ? a->get_width() : 0;
}

INT_S16 WM_PAGE_BASE::get_area_height()
{
    PAGE_AREA* a = page_area();
    return a != nullptr ? a->get_height() : 0;
}

INT_S32 WM_PAGE_BASE::handle_event(INT_U32, INT_U32, INT_U32)
{
    return 0;
}

ACTION_CODE WM_PAGE_BASE::process()
{
    return 0;
}

bool WM_PAGE_BASE::same_page(WM_PAGE_BASE* other)
{
    return other != nullptr && other->value == value;
}

void WM_PAGE_BASE::leave() {}

void WM_PAGE_BASE::custom_build(WM_PAGE_MANAGER*)
{
    page_handler_missing = 1;
}

#define PAGE_HOOK(n)                   \
    INT_S32 WM_PAGE_BASE::page_hook_##n() \
    {                                  \
        page_handler_missing = 1;      \
        return 0;                      \
    }
PAGE_HOOK(1)
PAGE_HOOK(2)
PAGE_HOOK(3)
PAGE_HOOK(4)
PAGE_HOOK(5)
PAGE_HOOK(6)
PAGE_HOOK(7)
PAGE_HOOK(8)
PAGE_HOOK(9)
#undef PAGE_HOOK

bool WM_PAGE_BASE::request(INT_S16 area_in, WM_PAGE_MANAGER* manager, INT_U8 store, bool with_process,
                           INT_S32 value_in)
{
    // request_page ignores an invalid area; the compare function must then not
    // land in another area's pending entry, and the object stays the caller's.
    if (manager == nullptr)
        return false;
    INT_S16 index = manager->area_index(area_in);
    if (index < 0)
        return false;
    value = value_in;
    area = area_in;
    page_manager = manager;
    manager->request_page(index, page_build, page_release, this, with_process ? page_process : nullptr, store,
                          (INT_U32)value_in, page_leave);
    manager->areas[index].pending.compare = page_compare;
    return true;
}

// ---- Trampolines ---------------------------------------------------------------

void build_page_object(WM_PAGE_BASE* object, WM_PAGE_MANAGER* manager)
{
    if (object == nullptr)
        return;
    page_handler_missing = 0;
    object->custom_build(manager);
    if (page_handler_missing)
        object->build(manager);
}

void page_build(WM_PAGE_MANAGER* manager)
{
    build_page_object(current_page_object(), manager);
}

ACTION_CODE page_process()
{
    WM_PAGE_BASE* object = current_page_object();
    return object != nullptr ? object->process() : 0;
}

void page_leave()
{
    WM_PAGE_BASE* object = current_page_object();
    if (object != nullptr)
        object->leave();
}

void page_release(void** data)
{
    if (data == nullptr || *data == nullptr)
        return;
    delete static_cast<WM_PAGE_BASE*>(*data);
    *data = nullptr;
}

bool page_compare(void* a, void* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return static_cast<WM_PAGE_BASE*>(a)->same_page(static_cast<WM_PAGE_BASE*>(b));
}

INT_S32 page_event(INT_U32 a, INT_U32 b, INT_U32 c)
{
    WM_PAGE_BASE* object = current_page_object();
    return object != nullptr ? object->handle_event(a, b, c) : 0;
}
