/*
 * Holds the application-wide layout record: window size, frame colours, button and dialog styles,
 * and arrays of areas, style sets, fonts, colours, images, constants and dialogs. The constructor
 * makes the new object the current instance in ptm_singleton and ptm_record_app, and clear()
 * restores default settings and frees every array. Once loaded is set, apply() copies the settings
 * into toolkit globals and creates or adopts a page manager, open_window() opens the window, and
 * show_logo() either runs a splash whose end reaches ptm_place_areas or places the areas at once.
 * The name lookups binary-search their arrays, so each array must first be sorted with its
 * matching sort_ call.
 */
#include "ptm/ptm_app_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "core/error.h"
#include "core/translation.h"
#include "graphics/image.h"
#include "platform/linux/entry.h"
#include "platform/linux/file_system.h"
#include "platform/linux/window.h"
#include "ptm/ptm_area_info.h"
#include "ptm/ptm_dialog_info.h"
#include "ptm/ptm_object_info.h"
#include "ptm/ptm_page_info.h"
#include "ptm/ptm_records.h"
#include "ptm/ptm_resources.h"
#include "wm/list_box.h"
#include "wm/menu.h"
#include "wm/page_manager.h"
#include "wm/redraw.h"
#include "wm/splash.h"

// Set by the constructor and cleared only by the destructor of the same object.
WM_PTM_APP_INFO* ptm_singleton = nullptr;
// Follows ptm_singleton: the constructor points it at the new record, and the destructor resets it
// to whatever ptm_singleton holds afterwards.
WM_PTM_APP_INFO* ptm_record_app = nullptr;
// Called by ptm_report_progress with ptm_progress_user as its only argument; while it is null,
// progress reports do nothing.
PTM_PROGRESS_HOOK ptm_progress = nullptr;
void* ptm_progress_user = nullptr;
INT_U16 ptm_file_version = 0;
FOLDER* ptm_scan_folder = nullptr;
INT_U8 ptm_rewrite_style_sets = 0;

// Both are written by apply() from the record's setting_word and menu_popup_mode.
INT_U16 ptm_setting_word = 0;
INT_U32 ptm_menu_popup_mode = 0;

namespace {

// show_logo() sets the callback and record, and the destructor clears both when they belong to the
// object being destroyed.
PTM_LOGO_CALLBACK logo_callback = nullptr;
WM_PTM_APP_INFO* logo_record = nullptr;
// Once set by show_logo(), nothing here clears it, so the splash runs at most once per process.
INT_U8 logo_shown = 0;
// Static storage so that application_text, which apply() points here, stays valid after apply()
// returns; it holds at most 255 characters plus the terminator.
char application_name_buffer[256];

// Passes 255 and then the three low bytes from high to low: 0x123456 gives 255, 0x12, 0x34, 0x56.
ARGB_COLOUR opaque(INT_U32 rgb)
{
    return make_colour(255, static_cast<INT_U8>(rgb >> 16), static_cast<INT_U8>(rgb >> 8), static_cast<INT_U8>(rgb));
}

const char* or_empty(const char* text) { return text ? text : ""; }

template <class T> const char* record_name(const T* record) { return or_empty(record->name); }

// qsort comparator: the array elements are T pointers, so a and b point at pointers. A null name
// compares as the empty string.
template <class T> int compare_records(const void* a, const void* b)
{
    const T* left = *static_cast<T* const*>(a);
    const T* right = *static_cast<T* const*>(b);
    return strcmp(record_name(left), record_name(right));
}

template <class T> void sort_array(T** array, INT_S32 count)
{
    if (array && count > 1)
        qsort(array, static_cast<size_t>(count), sizeof(T*), compare_records<T>);
}

// Binary search that relies on the compare_records order. Searching {"A","B","C"} for "C": low 0
// and high 2 give middle 1, "B" is less, so low becomes 2; middle 2 matches and index is 2. With
// duplicate names, whichever is probed first is returned. A null array or a count of 0 yields null
// and index -1.
template <class T> T* find_in(T** array, INT_S32 count, const char* name, INT_S32* index)
{
    const char* wanted = or_empty(name);
    INT_S32 low = 0, high = count - 1;
    while (array && low <= high) {
        const INT_S32 middle = low + (high - low) / 2;
        const int order = strcmp(record_name(array[middle]), wanted);
        if (order == 0) {
            if (index)
                *index = middle;
            return array[middle];
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    if (index)
        *index = -1;
    return nullptr;
}

// Pointer-array family shared by the six named arrays.
template <class T> bool add_to(T**& array, INT_S32& count, const char* kind)
{
    // Grows the array by one slot before building the record; if realloc fails, the old array and
    // count are untouched.
    T** grown = static_cast<T**>(realloc(array, sizeof(T*) * (static_cast<size_t>(count) + 1)));
    if (grown == nullptr)
        return false;
    array = grown;
    T* record = new (std::nothrow) T();
    // The grown array is kept, but count is not advanced, so the extra slot stays outside the
    // counted range.
    if (record == nullptr) {
        array[count] = nullptr;
        return false;
    }
    array[count] = record;
    ++count;
    // The name uses the already incremented count, so the third font becomes "Font 3"; a record
    // whose constructor already gave it a name keeps that name.
    if (record->name == nullptr) {
        char text[40];
        snprintf(text, sizeof text, "%s %d", kind, count);
        record->set_name(text);
    }
    return true;
}

// Shifting later pointers down keeps the remaining order, so a sorted array stays sorted; the
// allocation is not shrunk.
template <class T> bool remove_from(T** array, INT_S32& count, INT_S32 index)
{
    if (index < 0 || index >= count || array == nullptr)
        return false;
    delete array[index];
    for (INT_S32 i = index; i + 1 < count; ++i)
        array[i] = array[i + 1];
    // After the shift this last slot would duplicate its neighbour, so it is nulled.
    array[count - 1] = nullptr;
    --count;
    return true;
}

// Accepts a null array. Afterwards the array is null and the count is 0, so the array can be
// reused with add_to.
template <class T> void free_array(T**& array, INT_S32& count)
{
    for (INT_S32 i = 0; array && i < count; ++i)
        delete array[i];
    free(array);
    array = nullptr;
    count = 0;
}

// Replaces the contents with n default-constructed records. A count of zero or less leaves the
// array empty and still reports success.
template <class T> bool set_count_of(T**& array, INT_S32& count, INT_S32 n)
{
    free_array(array, count);
    if (n <= 0)
        return true;
    array = static_cast<T**>(calloc(static_cast<size_t>(n), sizeof(T*)));
    if (array == nullptr)
        return false;
    for (INT_S32 i = 0; i < n; ++i) {
        array[i] = new (std::nothrow) T();
        if (array[i] == nullptr) {
            // Only the first i slots hold records; calloc zeroed the rest. Setting count to i
            // means free_array deletes exactly the records that were built, and the call fails
            // with an empty array.
            count = i;
            free_array(array, count);
            return false;
        }
    }
    count = n;
    return true;
}

// Clears references to a style set or image record in an object tree.
void unreference_objects(WM_PTM_OBJECT_INFO* objects, INT_S32 count, const WM_STYLE_SET* style,
                         const WM_PTM_IMAGE_INFO* image)
{
    // Recurses into each object's children, so references are cleared at every depth.
    for (INT_S32 i = 0; objects && i < count; ++i) {
        WM_PTM_OBJECT_INFO& object = objects[i];
        if (style && object.shared_style == style)
            object.shared_style = nullptr;
        if (style && object.grid_style == style)
            object.grid_style = nullptr;
        if (image && object.image == image)
            object.image = nullptr;
        unreference_objects(object.children, object.child_count, style, image);
    }
}

} // namespace

// Lets long operations report progress without checking whether a hook is installed.
void ptm_report_progress()
{
    if (ptm_progress)
        ptm_progress(ptm_progress_user);
}

WM_PTM_APP_INFO* WM_PTM_APP_INFO::instance() { return ptm_singleton; }

// The initializer values are replaced straight away by clear(), which also sets the colours and
// styles.
WM_PTM_APP_INFO::WM_PTM_APP_INFO()
    : name(nullptr), width(800), height(600), fullscreen(0), show_logo_flag(0), option_1(1), option_2(1),
      background_colour(0), setting_word(200), frame_style(6), frame_colour_1(0), frame_colour_2(0),
      frame_colour_3(0), frame_colour_4(0), fade_pages(0), transition_time(700), default_app_value(10),
      menu_popup_mode(0), menu_effects(), list_effects(), dialog_effects(), grey_behind_dialogs(1),
      darken_behind_dialogs(0), live_dialog_drag(1), dialogs_draggable(1), areas(nullptr), area_count(0),
      style_sets(nullptr), style_set_count(0), fonts(nullptr), font_count(0), colours(nullptr), colour_count(0),
      images(nullptr), image_count(0), constants(nullptr), constant_count(0), dialogs(nullptr), dialog_count(0),
      loaded(0), page_manager(nullptr)
{
    clear();
    // A second live instance triggers report_error but still takes over both global pointers.
    if (ptm_singleton)
        report_error(0x6C);
    ptm_singleton = this;
    ptm_record_app = this;
}

WM_PTM_APP_INFO::~WM_PTM_APP_INFO()
{
    // The record owns page_manager, including a manager passed in through apply().
    delete page_manager;
    page_manager = nullptr;
    if (ptm_singleton == this)
        ptm_singleton = nullptr;
    ptm_record_app = ptm_singleton;
    // The logo's end must not reach a record or callback of this one.
    if (logo_record == this) {
        logo_record = nullptr;
        logo_callback = nullptr;
    }
    clear();
}

// Resets the settings and frees every array, but leaves loaded and page_manager as they are.
void WM_PTM_APP_INFO::clear()
{
    free_areas();
    free_style_sets();
    free_fonts();
    free_colours();
    free_images();
    free_constants();
    free_dialogs();
    delete[] name;
    name = nullptr;
    width = 800;
    height = 600;
    fullscreen = 0;
    show_logo_flag = 0;
    option_1 = option_2 = 1;
    background_colour = opaque(0xC0C0C0);
    setting_word = 200;
    frame_style = 6;
    frame_colour_1 = opaque(0x808080);
    frame_colour_2 = opaque(0xFFFFFF);
    frame_colour_3 = opaque(0x000000);
    frame_colour_4 = opaque(0xFFFF00);
    fade_pages = 0;
    transition_time = 700;
    default_app_value = 10;
    menu_popup_mode = 0;
    menu_effects = default_menu_effects;
    list_effects = default_list_effects;
    dialog_effects = default_dialog_effects;
    grey_behind_dialogs = 1;
    darken_behind_dialogs = 0;
    live_dialog_drag = 1;
    dialogs_draggable = 1;

    // Only the listed style fields are assigned; any other fields of these styles keep their
    // earlier values.
    button_style.shading_type = 3;
    button_style.fg_colour = opaque(0x000000);
    button_style.bg_colour = opaque(0xFFD000);
    button_style.fading_colour = opaque(0xFF0000);
    button_style.ssf = 267;
    button_style.shading_flags = 15;
    dialog_style_1.fg_colour = opaque(0x0000FF);
    dialog_style_1.bg_colour = opaque(0xC0C0C0);
    dialog_style_2.fg_colour = opaque(0x000000);
    dialog_style_2.bg_colour = opaque(0xFF0000);
    dialog_style_3.fg_colour = opaque(0x000000);
    dialog_style_3.bg_colour = opaque(0xC0C0C0);
    dialog_style_3.highlight_colour = opaque(0xFF0000);
    dialog_style_3.highlight_text_colour = opaque(0x000000);
    dialog_style_3.ssf = 1;
}

void WM_PTM_APP_INFO::set_name(const char* text) { ptm_replace_text(&name, text); }

// ---- applying ----

WM_PAGE_MANAGER* WM_PTM_APP_INFO::apply(WM_PAGE_MANAGER* manager)
{
    // Does nothing and returns null until the record is loaded.
    if (!loaded)
        return nullptr;
    if (name) {
        // strncpy does not terminate a string that fills the buffer, so the last byte is set
        // explicitly; longer translated names are cut to 255 characters.
        strncpy(application_name_buffer, translate(name), sizeof application_name_buffer - 1);
        application_name_buffer[sizeof application_name_buffer - 1] = '\0';
        application_text = application_name_buffer;
    }
    // An explicit manager replaces the current one. Without one, a manager is created only once,
    // sized by area_count, and later calls reuse it.
    if (manager)
        page_manager = manager;
    else if (page_manager == nullptr)
        page_manager = new WM_PAGE_MANAGER(static_cast<INT_S16>(area_count), -1);

    ptm_setting_word = setting_word;
    default_frame_style = frame_style;
    frame_dark_colour = frame_colour_1;
    frame_light_colour = frame_colour_2;
    frame_middle_colour = frame_colour_3;
    frame_outline_colour = frame_colour_4;
    // Requires page_manager to be non-null, which the branch above ensures.
    page_manager->fade_in_first_page = fade_pages;
    page_manager->transition_duration = transition_time;
    ptm_menu_popup_mode = menu_popup_mode;
    default_menu_effects = menu_effects;
    default_list_effects = list_effects;

    // The _filled flag is set together with the copy.
    default_button_style.copy(&button_style);
    default_button_style_filled = 1;
    default_dialog_effects = dialog_effects;

    // Filling the defaults first keeps the toolkit from overwriting the copies.
    WM_DIALOG::init_default_styles();
    default_dialog_frame_style.copy(&dialog_style_1);
    WM_DIALOG::init_default_styles();
    default_dialog_title_style.copy(&dialog_style_2);
    WM_DIALOG::init_default_styles();
    default_dialog_contents_style.copy(&dialog_style_3);

    dialog_shade_greyscale = grey_behind_dialogs;
    dialog_shade_darken = darken_behind_dialogs;
    dialog_live_drag = live_dialog_drag;
    ::dialogs_draggable = dialogs_draggable;
    return page_manager;
}

// Returns 1 when the window opened and 0 otherwise, including when the record is not loaded.
INT_S32 WM_PTM_APP_INFO::open_window()
{
    if (!loaded)
        return 0;
    const bool opened = OpenGraphics(translate(or_empty(name)), width, height, fullscreen, 0);
    if (page_manager && opened) {
        // The screen image is sized from what the platform reports, not from the stored width and
        // height.
        const INT_S16 window_width = static_cast<INT_S16>(get_screen_width(0));
        const INT_S16 window_height = static_cast<INT_S16>(get_screen_height(0));
        // The dirty rectangle uses inclusive bounds: an 800 by 600 screen marks 0 to 799 and 0 to
        // 599.
        add_dirty_rect(0, 0, static_cast<INT_S16>(window_width - 1), static_cast<INT_S16>(window_height - 1));
        IMAGE& screen = page_manager->screen_images[0];
        screen.create(window_width, window_height);
        // The screen image is built only when apply() has already set a page manager.
        screen.clear(&background_colour, 1);
    }
    return opened ? 1 : 0;
}

// While no window is open, only the flag flips and takes effect at the next open_window().
bool WM_PTM_APP_INFO::toggle_fullscreen()
{
    if (!loaded)
        return false;
    if (!is_window_open(0)) {
        fullscreen = fullscreen ? 0 : 1;
        return true;
    }
    // Tries the opposite mode first; if that fails, reopens in the old mode and reports false,
    // leaving fullscreen unchanged.
    const INT_U8 wanted = fullscreen ? 0 : 1;
    if (OpenGraphics(or_empty(name), width, height, wanted, 0)) {
        fullscreen = wanted;
        return true;
    }
    (void)OpenGraphics(or_empty(name), width, height, fullscreen, 0);
    return false;
}

// The callback and record are stored even when no splash runs, so ptm_place_areas still calls the
// callback afterwards.
void WM_PTM_APP_INFO::show_logo(PTM_LOGO_CALLBACK callback)
{
    logo_callback = callback;
    logo_record = this;
    // The splash needs a callback, the record's logo flag and a first showing; otherwise a loaded
    // record places its areas straight away.
    if (callback && show_logo_flag && !logo_shown) {
        FOLDER images;
        // Default folder, replaced only when $DATA/images holds one of the listed logo files.
        const char* folder_text = "$appdata";
        // A missing folder falls back elsewhere: only the folder itself counts.
        if (images.set_path("$DATA/images")) {
            // The splash also finds the logo under the names it tries with an extension.
            for (const char* name : {"logo", "logo.png", "logo.jpg", "logo.pcx", "logo.raw"})
                if (file_exists(&images, name, 0))
                    folder_text = "$DATA/images";
        }
        logo_shown = 1;
        // The splash calls ptm_logo_finished when it ends, and that function places the areas
        // instead of the return below.
        show_splash(page_manager, folder_text, "logo", ptm_logo_finished, 2, 1500, 1500, 1);
        return;
    }
    if (loaded)
        ptm_place_areas();
}

// Returns 0 without placing anything if the destructor cleared logo_record or the record is not
// loaded.
ACTION_CODE ptm_logo_finished()
{
    if (logo_record == nullptr || !logo_record->loaded)
        return 0;
    return ptm_place_areas();
}

// Uses the record from show_logo when there is one, otherwise the singleton. The callback still
// runs when neither record has a page manager.
ACTION_CODE ptm_place_areas()
{
    WM_PTM_APP_INFO* record = logo_record ? logo_record : ptm_singleton;
    if (record && record->page_manager) {
        INT_S32 dx = 0, dy = 0;
        if (is_window_open(0)) {
            // Centres the layout: a 1024-wide screen and an 800-wide record give dx = 112. With no
            // window open, the offsets stay 0.
            dx = (static_cast<INT_S32>(get_screen_width(0)) - record->width) / 2;
            dy = (static_cast<INT_S32>(get_screen_height(0)) - record->height) / 2;
        }
        WM_PAGE_MANAGER* manager = record->page_manager;
        // An adopted page manager may have fewer areas than there are records.
        for (INT_S32 i = 0; i < record->area_count && i < manager->area_count; ++i) {
            const WM_PTM_AREA_INFO& area = record->areas[i];
            manager->areas[i].move_to(static_cast<INT_S16>(area.x + dx), static_cast<INT_S16>(area.y + dy));
            manager->areas[i].set_size(area.width, area.height, true);
        }
    }
    if (logo_callback)
        logo_callback();
    return 11;
}

// 0xFFFF for either dimension means the desktop size. The stored width and height change even when
// scale_records is 0.
void WM_PTM_APP_INFO::scale_layout(INT_U16 new_width, INT_U16 new_height, INT_U8 scale_records)
{
    if (!loaded)
        return;
    if (new_width == 0xFFFF)
        new_width = get_desktop_width();
    if (new_height == 0xFFFF)
        new_height = get_desktop_height();
    const INT_S32 old_w = width, old_h = height;
    const INT_S32 new_w = static_cast<INT_S16>(new_width), new_h = static_cast<INT_S16>(new_height);
    // A stored size of 0 gives no ratio: the records stay as they are.
    if (scale_records && old_w != 0 && old_h != 0) {
        // Multiplies in 32 bits before dividing so that rounding happens once: x = 400 scaled from
        // 800 to 1024 gives 400 * 1024 / 800 = 512.
        auto sx = [&](INT_S16 v) { return static_cast<INT_S16>(static_cast<INT_S32>(v) * new_w / old_w); };
        auto sy = [&](INT_S16 v) { return static_cast<INT_S16>(static_cast<INT_S32>(v) * new_h / old_h); };
        // A local struct gives the scaler a named static function that can call itself for child
        // object lists.
        struct SCALER
        {
            static void objects(WM_PTM_OBJECT_INFO* list, INT_S32 count, INT_S32 nw, INT_S32 nh, INT_S32 ow,
                                INT_S32 oh)
            {
                for (INT_S32 i = 0; list && i < count; ++i) {
                    WM_PTM_OBJECT_INFO& o = list[i];
                    o.x = static_cast<INT_S16>(static_cast<INT_S32>(o.x) * nw / ow);
                    o.width = static_cast<INT_S16>(static_cast<INT_S32>(o.width) * nw / ow);
                    o.y = static_cast<INT_S16>(static_cast<INT_S32>(o.y) * nh / oh);
                    o.height = static_cast<INT_S16>(static_cast<INT_S32>(o.height) * nh / oh);
                    objects(o.children, o.child_count, nw, nh, ow, oh);
                }
            }
        };
        for (INT_S32 i = 0; i < area_count; ++i) {
            WM_PTM_AREA_INFO& area = areas[i];
            area.x = sx(area.x);
            area.width = sx(area.width);
            area.y = sy(area.y);
            area.height = sy(area.height);
            for (INT_S32 p = 0; p < area.page_count; ++p)
                SCALER::objects(area.pages[p].objects, area.pages[p].object_count, new_w, new_h, old_w, old_h);
        }
        // Style sets receive both sizes and do their own scaling.
        for (INT_S32 i = 0; i < style_set_count; ++i)
            style_sets[i]->rescale(static_cast<INT_S16>(old_w), static_cast<INT_S16>(old_h),
                                   static_cast<INT_S16>(new_w), static_cast<INT_S16>(new_h));
    }
    width = static_cast<INT_S16>(new_w);
    height = static_cast<INT_S16>(new_h);
}

// ---- lookups ----

WM_PTM_PAGE_INFO* WM_PTM_APP_INFO::find_page(INT_U32 page_id, INT_S32 area)
{
    // An area of -1 means the page manager's current area; without a manager there is none to use.
    if (area == -1) {
        if (page_manager == nullptr)
            return nullptr;
        area = page_manager->current_index;
    }
    if (area < 0 || area >= area_count)
        return nullptr;
    WM_PTM_AREA_INFO& record = areas[area];
    // A linear search by id that returns the first page with a matching id.
    for (INT_S32 i = 0; i < record.page_count; ++i)
        if (record.pages[i].id == page_id)
            return &record.pages[i];
    return nullptr;
}

const char* WM_PTM_APP_INFO::get_page_name(INT_U32 page_id, INT_S32 area)
{
    const WM_PTM_PAGE_INFO* page = find_page(page_id, area);
    return page ? page->name : nullptr;
}

INT_U32 WM_PTM_APP_INFO::get_page_app_value(INT_U32 page_id, INT_S32 area)
{
    const WM_PTM_PAGE_INFO* page = find_page(page_id, area);
    // A page value of 0 counts as unset and falls back to default_app_value, which clear() sets to
    // 10.
    return page && page->app_value != 0 ? page->app_value : default_app_value;
}

// Each find_ call requires the matching array to be sorted, since find_in binary-searches it.
WM_STYLE_SET* WM_PTM_APP_INFO::find_style_set(const char* text, INT_S32* index)
{
    return find_in(style_sets, style_set_count, text, index);
}
WM_PTM_FONT_INFO* WM_PTM_APP_INFO::find_font(const char* text, INT_S32* index)
{
    return find_in(fonts, font_count, text, index);
}
WM_PTM_COLOUR_INFO* WM_PTM_APP_INFO::find_colour(const char* text, INT_S32* index)
{
    return find_in(colours, colour_count, text, index);
}
WM_PTM_IMAGE_INFO* WM_PTM_APP_INFO::find_image(const char* text, INT_S32* index)
{
    return find_in(images, image_count, text, index);
}
WM_PTM_CONSTANT_INFO* WM_PTM_APP_INFO::find_constant(const char* text, INT_S32* index)
{
    return find_in(constants, constant_count, text, index);
}

void WM_PTM_APP_INFO::sort_style_sets() { sort_array(style_sets, style_set_count); }
void WM_PTM_APP_INFO::sort_fonts() { sort_array(fonts, font_count); }
void WM_PTM_APP_INFO::sort_colours() { sort_array(colours, colour_count); }
void WM_PTM_APP_INFO::sort_images() { sort_array(images, image_count); }
void WM_PTM_APP_INFO::sort_constants() { sort_array(constants, constant_count); }

// A static callback whose context is the record. It re-sorts the fonts before every lookup, so
// fonts added since the last sort are still found; it yields -1 for a missing font or null
// context.
INT_S32 WM_PTM_APP_INFO::font_slot_of_name(const char* text, void* context)
{
    WM_PTM_APP_INFO* record = static_cast<WM_PTM_APP_INFO*>(context);
    if (record == nullptr)
        return -1;
    record->sort_fonts();
    const WM_PTM_FONT_INFO* font = record->find_font(text);
    return font ? font->font_slot : -1;
}

// A linear scan, because the fonts are sorted by name rather than by slot; the first font with the
// slot wins.
const char* WM_PTM_APP_INFO::font_file_of_slot(INT_S32 slot, void* context)
{
    const WM_PTM_APP_INFO* record = static_cast<const WM_PTM_APP_INFO*>(context);
    for (INT_S32 i = 0; record && i < record->font_count; ++i)
        if (record->fonts[i]->font_slot == slot)
            return record->fonts[i]->name;
    return nullptr;
}

// ---- named arrays ----

void WM_PTM_APP_INFO::unreference_style_set(const WM_STYLE_SET* style)
{
    // Walks the objects on every page of every area and in every non-null dialog.
    for (INT_S32 a = 0; a < area_count; ++a)
        for (INT_S32 p = 0; p < areas[a].page_count; ++p)
            unreference_objects(areas[a].pages[p].objects, areas[a].pages[p].object_count, style, nullptr);
    for (INT_S32 d = 0; d < dialog_count; ++d)
        if (dialogs[d])
            unreference_objects(dialogs[d]->objects, dialogs[d]->object_count, style, nullptr);
}

void WM_PTM_APP_INFO::unreference_image(const WM_PTM_IMAGE_INFO* image)
{
    for (INT_S32 a = 0; a < area_count; ++a)
        for (INT_S32 p = 0; p < areas[a].page_count; ++p) {
            WM_PTM_PAGE_INFO& page = areas[a].pages[p];
            // Pages themselves may point at an image, besides the objects on them.
            if (page.image == image)
                page.image = nullptr;
            unreference_objects(page.objects, page.object_count, nullptr, image);
        }
    for (INT_S32 d = 0; d < dialog_count; ++d)
        if (dialogs[d])
            unreference_objects(dialogs[d]->objects, dialogs[d]->object_count, nullptr, image);
}

// Areas use a different record helper; the name "Area N" is built after the count has grown, so
// the first area is "Area 1".
bool WM_PTM_APP_INFO::add_area()
{
    WM_PTM_AREA_INFO* added = ptm_append_record(areas, area_count);
    if (added == nullptr)
        return false;
    char text[20];
    snprintf(text, sizeof text, "Area %d", area_count);
    added->set_name(text);
    return true;
}

bool WM_PTM_APP_INFO::remove_area(INT_S32 index) { return ptm_remove_record(areas, area_count, index); }

bool WM_PTM_APP_INFO::set_area_count(INT_S32 n) { return ptm_set_record_count(areas, area_count, n) || n < 0; }

// Areas form one array allocated with new[], unlike the pointer arrays below, so one delete[]
// frees every area.
void WM_PTM_APP_INFO::free_areas()
{
    delete[] areas;
    areas = nullptr;
    area_count = 0;
}

bool WM_PTM_APP_INFO::add_style_set() { return add_to(style_sets, style_set_count, "Style Set"); }
// References are cleared before the set is deleted, so no object is left pointing at a freed style
// set.
bool WM_PTM_APP_INFO::remove_style_set(INT_S32 index)
{
    if (index >= 0 && index < style_set_count)
        unreference_style_set(style_sets[index]);
    return remove_from(style_sets, style_set_count, index);
}
bool WM_PTM_APP_INFO::set_style_set_count(INT_S32 n)
{
    free_style_sets();
    return set_count_of(style_sets, style_set_count, n);
}
void WM_PTM_APP_INFO::free_style_sets()
{
    // Every set is unreferenced from pages and dialogs before the array is freed.
    for (INT_S32 i = 0; style_sets && i < style_set_count; ++i)
        unreference_style_set(style_sets[i]);
    free_array(style_sets, style_set_count);
}

bool WM_PTM_APP_INFO::add_font() { return add_to(fonts, font_count, "Font"); }
bool WM_PTM_APP_INFO::remove_font(INT_S32 index) { return remove_from(fonts, font_count, index); }
bool WM_PTM_APP_INFO::set_font_count(INT_S32 n) { return set_count_of(fonts, font_count, n); }
void WM_PTM_APP_INFO::free_fonts() { free_array(fonts, font_count); }

bool WM_PTM_APP_INFO::add_colour() { return add_to(colours, colour_count, "Colour"); }
bool WM_PTM_APP_INFO::remove_colour(INT_S32 index) { return remove_from(colours, colour_count, index); }
bool WM_PTM_APP_INFO::set_colour_count(INT_S32 n) { return set_count_of(colours, colour_count, n); }
void WM_PTM_APP_INFO::free_colours() { free_array(colours, colour_count); }

bool WM_PTM_APP_INFO::add_image() { return add_to(images, image_count, "Image"); }
bool WM_PTM_APP_INFO::remove_image(INT_S32 index)
{
    // Same order as for style sets: page and object references are cleared before the record is
    // deleted.
    if (index >= 0 && index < image_count)
        unreference_image(images[index]);
    return remove_from(images, image_count, index);
}
bool WM_PTM_APP_INFO::set_image_count(INT_S32 n)
{
    free_images();
    return set_count_of(images, image_count, n);
}
void WM_PTM_APP_INFO::free_images()
{
    for (INT_S32 i = 0; images && i < image_count; ++i)
        unreference_image(images[i]);
    free_array(images, image_count);
}

bool WM_PTM_APP_INFO::add_constant() { return add_to(constants, constant_count, "Constant"); }
bool WM_PTM_APP_INFO::remove_constant(INT_S32 index) { return remove_from(constants, constant_count, index); }
bool WM_PTM_APP_INFO::set_constant_count(INT_S32 n) { return set_count_of(constants, constant_count, n); }
void WM_PTM_APP_INFO::free_constants() { free_array(constants, constant_count); }

bool WM_PTM_APP_INFO::add_dialog() { return add_to(dialogs, dialog_count, "Dialog"); }
bool WM_PTM_APP_INFO::remove_dialog(INT_S32 index) { return remove_from(dialogs, dialog_count, index); }
bool WM_PTM_APP_INFO::set_dialog_count(INT_S32 n) { return set_count_of(dialogs, dialog_count, n); }
void WM_PTM_APP_INFO::free_dialogs() { free_array(dialogs, dialog_count); }
