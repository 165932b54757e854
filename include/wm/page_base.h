#pragma once
// WM_PAGE_BASE: a page written as an object instead of a set of functions.
// request registers the object with the page manager; trampolines stored in
// its history entry call the object's virtual operations. From a successful
// request on, the entry owns the object: page_release deletes it when the
// entry is discarded (replaced before its apply, dropped from a full history,
// truncated, reset or closed at exit).
#include "core/types.h"
#include "wm/page_manager.h"
#include "wm/screen_object.h"

class WM_PAGE_BASE
{
public:
    WM_PAGE_BASE();
    virtual ~WM_PAGE_BASE();
    WM_PAGE_BASE(const WM_PAGE_BASE&) = delete;
    WM_PAGE_BASE& operator=(const WM_PAGE_BASE&) = delete;

    // Virtual operations, in slot order.

    // add_child / remove_child on the page's area (area, or the manager's
    // current area when -1); nothing without a valid area.
    virtual void add_object(WM_SCREEN_OBJECT* object, bool relative);
    virtual void remove_object(WM_SCREEN_OBJECT* object, bool destroy, bool make_relative);
    // The page area's size; 0 without a valid area.
    virtual INT_S16 get_area_width();
    virtual INT_S16 get_area_height();
    virtual INT_S32 handle_event(INT_U32 a, INT_U32 b, INT_U32 c);
    // The per-frame function of a page requested with process.
    virtual ACTION_CODE process();
    // Equal values are the same page.
    virtual bool same_page(WM_PAGE_BASE* other);
    virtual void leave();
    virtual void build(WM_PAGE_MANAGER* manager) = 0;
    // Sets page_handler_missing; a class that overrides it builds the page
    // here and build is not called.
    virtual void custom_build(WM_PAGE_MANAGER* manager);
    // Optional operations nothing in the library calls; each sets
    // page_handler_missing and answers 0 unless overridden.
    virtual INT_S32 page_hook_1();
    virtual INT_S32 page_hook_2();
    virtual INT_S32 page_hook_3();
    virtual INT_S32 page_hook_4();
    virtual INT_S32 page_hook_5();
    virtual INT_S32 page_hook_6();
    virtual INT_S32 page_hook_7();
    virtual INT_S32 page_hook_8();
    virtual INT_S32 page_hook_9();

    // Registers the page as the pending page of the area (-1: the manager's
    // current area) with page_process as per-frame function when with_process
    // is set. True: the pending entry owns the object from now on. False (no
    // manager, an invalid area): nothing is touched and the object stays the
    // caller's.
    [[nodiscard]] bool request(INT_S16 area_in, WM_PAGE_MANAGER* manager, INT_U8 store, bool with_process,
                               INT_S32 value_in);

    // Fields, in order.
    INT_S32 value;                  // also the history id
    INT_S32 area;                   // -1: whichever area is current
    WM_PAGE_MANAGER* page_manager;  // borrowed

protected:
    // The area the page works in, or null.
    PAGE_AREA* page_area();
};

// Cleared by a caller before an optional operation; set afterwards when the
// operation was not overridden.
extern INT_U8 page_handler_missing;

// Trampolines stored in a page object's history entry. Each finds the object
// as the data of the current history entry of the manager's current area; an
// entry not built by page_build holds no page object, and they do nothing.
void page_build(WM_PAGE_MANAGER* manager);
ACTION_CODE page_process();
void page_leave();
void page_release(void** data);
bool page_compare(void* a, void* b);
INT_S32 page_event(INT_U32 a, INT_U32 b, INT_U32 c);

// custom_build, then build when custom_build was not overridden. Null ignored.
void build_page_object(WM_PAGE_BASE* object, WM_PAGE_MANAGER* manager);
