#pragma once
// WM_PAGE_MANAGER: runs the interface as pages in one or more areas. A page is
// a set of functions and a data pointer (PAGE_HISTORY_ENTRY); requesting one
// stores it as the area's pending page, and the frame dispatch applies it: the
// old page leaves, its widgets are deleted, the request joins the area's
// history of up to 20 pages, and the build function makes the new widgets.
// There is one page manager; page_manager points at it.
#include "core/types.h"
#include "graphics/image.h"
#include "wm/manager.h"
#include "wm/screen_object.h"

class WM_PAGE_MANAGER;
class WM_PTM_APP_INFO;

typedef void (*PAGE_BUILD_FUNCTION)(WM_PAGE_MANAGER* manager);
// Frees the page's data; may set it to null.
typedef void (*PAGE_RELEASE_FUNCTION)(void** data);
typedef ACTION_CODE (*PAGE_PROCESS_FUNCTION)();
typedef bool (*PAGE_COMPARE_FUNCTION)(void* a, void* b);
typedef void (*PAGE_LEAVE_FUNCTION)();

// An empty entry has every function and the data null, store 0 and a fresh id.
struct PAGE_HISTORY_ENTRY
{
    PAGE_BUILD_FUNCTION build;       // a page exists only when set
    PAGE_RELEASE_FUNCTION release;   // called whenever the entry is discarded
    PAGE_PROCESS_FUNCTION process;   // per-frame; non-zero is the frame's code
    PAGE_COMPARE_FUNCTION compare;   // null compares the data pointers
    PAGE_LEAVE_FUNCTION leave;       // before the page's widgets are deleted
    void* data;                      // owned by the entry (through release)
    INT_U8 store;                    // 0: the next request replaces the page
    INT_U32 id;                      // unique stamp unless the request gives one
};

constexpr INT_S32 PAGE_HISTORY_SIZE = 20;
constexpr INT_S32 SCREEN_COUNT = 64;

// One area: a container showing one page at a time, with its history.
class PAGE_AREA : public WM_MANAGER
{
public:
    PAGE_AREA();
    ~PAGE_AREA() override;

    PAGE_HISTORY_ENTRY history[PAGE_HISTORY_SIZE];   // oldest first
    PAGE_HISTORY_ENTRY pending;                      // requested for the next apply
    INT_S32 current;                                 // position of the shown page
    INT_S32 count;                                   // positions in use (1 after a reset)
    INT_S32 requested;                               // history move at the next apply, -1 none
    INT_U8 rebuild;                                  // rebuild the current page at the next apply
};

class WM_PAGE_MANAGER
{
public:
    // Fatal errors 0x69 (area count below 1), 0x6a (a page manager exists),
    // 0x6b (no memory for the areas). A negative key queue size leaves the
    // keyboard queue alone. Sets library_exit_hook.
    WM_PAGE_MANAGER(INT_S16 area_count, INT_S32 key_queue_size);
    // Resets and deletes every area (their pages released, pop-ups deleted)
    // and clears page_manager.
    ~WM_PAGE_MANAGER();
    WM_PAGE_MANAGER(const WM_PAGE_MANAGER&) = delete;
    WM_PAGE_MANAGER& operator=(const WM_PAGE_MANAGER&) = delete;

    // Area arguments: -1 means current_index; outside 0..area_count - 1 the
    // operation does nothing (or answers null / false).

    // Stores a pending page (replacing, and releasing, an unapplied one). A
    // null build is ignored. id 0 keeps the entry's fresh unique stamp.
    void request_page(INT_S16 area, PAGE_BUILD_FUNCTION build, PAGE_RELEASE_FUNCTION release, void* data,
                      PAGE_PROCESS_FUNCTION process, INT_U8 store, INT_U32 id, PAGE_LEAVE_FUNCTION leave);
    // Applies the area's pending page, history move or rebuild.
    void apply_page(INT_S16 area);
    // apply_page on every area from the given one, wrapping; then redraw.
    void apply_all_pages(INT_S16 first_area);
    void go_to_page(INT_S32 index, INT_S16 area);
    void go_back(INT_S16 area);
    void go_forward(INT_S16 area);
    bool can_go_back(INT_S16 area);
    bool can_go_forward(INT_S16 area);
    void clear_other_pages(INT_S16 area);
    // Releases the entry at the index (below count) and closes the gap; the
    // current index only marks its entry as not stored.
    void remove_page(INT_S32 index, INT_S16 area);
    void* get_page_data(INT_S32 index, INT_S16 area);
    bool page_data_in_use(const void* data);
    // The history of the area to the "MARN Modules" stream, newest first.
    void print_history(INT_S16 area, WM_PTM_APP_INFO* app_info);
    // Leaves and releases every area's page and deletes every pop-up; the
    // screen images keep a copy of the last screen.
    void close_all_pages();

    // Repaints every dirty rectangle (redraw.h).
    void redraw();

    // One frame (frame_dispatch.cpp); present: swap_screens (-1) at the end.
    ACTION_CODE run_frame(INT_U8 present);

    // Transitions (page_transition.cpp), over the whole drawing target.
    void cross_fade_transition(INT_S16 area);
    void fade_in_transition(INT_S16 area);
    void grey_in_transition(INT_S16 area);
    void fade_out_in_transition(INT_S16 area);
    void grey_out_in_transition(INT_S16 area);
    void fade_transition();
    void grey_out_transition();
    // direction 0 random, 1 left, 2 right, 3 up, 4 down; variant 0 the new
    // screen slides over, 1 the old slides off, 2 both move.
    void slide_transition(INT_S16 area, INT_S32 direction, INT_S32 variant);

    // Helpers shared by the page manager's files.
    PAGE_AREA* area_at(INT_S16 area);          // null when invalid; -1 = current_index
    INT_S16 area_index(INT_S16 area) const;    // -1 resolved; -1 when invalid
    void select_area(INT_S16 index);
    void rebuild_area(INT_S16 index, bool delete_popups);

    // Fields, in order.
    PAGE_AREA* current_area;                 // borrowed: one of areas
    // Background of each screen: every repaint of a dirty rectangle starts
    // from it. Left empty (screen_images[0] on a page of the window), nothing
    // repaints what no widget covers, and dialogs that slide in leave trails;
    // give it the screen's size and fill it.
    IMAGE screen_images[SCREEN_COUNT];
    PAGE_AREA* areas;                        // owned array of area_count
    INT_S16 area_count;
    INT_S16 current_index;
    INT_U8 fade_in_first_page;               // first pages come with code 12
    INT_U32 transition_duration;             // ms, 700; below 1 (2 for 14, 15) ends at once
    INT_S16 pointer_x;                       // simulated pointer, -1 none
    INT_S16 pointer_y;
    INT_U8 pointer_button;                   // simulated mouse button 1
    INT_S16 screen_width;                    // screen 0 as the frame last saw it
    INT_S16 screen_height;
    INT_S8 cursor_request;                   // cursor asked for during the frame
};

// The single page manager (borrowed), null while none exists.
extern WM_PAGE_MANAGER* page_manager;

// Clears and resets an area: the page leaves, its widgets go, every history
// entry is released; a pending request is released unless a history entry
// holds its data.
void reset_page_area(PAGE_AREA* area);
// Calls release with the data when set, then empties the entry.
void release_page_entry(PAGE_HISTORY_ENTRY* entry);
bool page_entries_equal(const PAGE_HISTORY_ENTRY* a, const PAGE_HISTORY_ENTRY* b);
// Stored in library_exit_hook: deletes click_sound, closes every page.
void page_manager_exit_hook();
// The topmost object of the areas at the point, else the topmost area
// containing it, else null.
WM_SCREEN_OBJECT* page_object_at(WM_PAGE_MANAGER* manager, INT_S16 px, INT_S16 py);
// The page area: the whole of screen 0.
void get_page_area_rect(INT_S16* x1, INT_S16* y1, INT_S16* x2, INT_S16* y2);
// Closes every pop-up dialog (top first) with result 1.
void close_popup_dialogs();
void close_popup_dialogs_with_result(WM_PAGE_MANAGER* manager, INT_U8 skip_effects);
