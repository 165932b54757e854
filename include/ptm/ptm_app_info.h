#pragma once
// The page tool manager: its single WM_PTM_APP_INFO is both the stored
// description of a whole user interface (window, colours, default styles,
// areas with their pages, dialogs and named resources) and the manager that
// applies it to the library, opens the window, places the areas and answers
// lookups by name.
//
// File (a DATA_FILE with a byte-order byte; numbers in that order): u16
// version (written 27, accepted below 28); u8 image-cache flag (V15+); the
// global image cache record when the flag is set; the application record.
//
// Application record, newest form, in order: name string; width, height u16;
// fullscreen, fade_pages u8; transition_time, default_app_value u32;
// background_colour, frame_colour_1, frame_colour_2 colours; show_logo,
// option_1, option_2 u8; setting_word u16; frame_style u32; frame_colour_3,
// frame_colour_4; menu_popup_mode u32; menu_effects, list_effects (u16 flags,
// u32 open delay, u32 display delay, u8 alpha); button_style; dialog_effects;
// dialog_style_1..3; live_dialog_drag, dialogs_draggable, grey_behind_dialogs,
// darken_behind_dialogs u8; then u32 count and records of style sets, fonts,
// colours, images, constants, dialogs and last areas. Older versions are read
// by the gates in ptm_app_info_stream.cpp.
#include "core/data_device.h"
#include "core/folder.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "wm/dialog.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"

class WM_PAGE_MANAGER;
class WM_PTM_AREA_INFO;
class WM_PTM_DIALOG_INFO;
class WM_PTM_FONT_INFO;
class WM_PTM_IMAGE_INFO;
class WM_PTM_COLOUR_INFO;
class WM_PTM_CONSTANT_INFO;
class WM_PTM_OBJECT_INFO;
class WM_PTM_PAGE_INFO;
class IMAGE;
class PTRLLIST;

// Version written by save; files of a version below 28 are read.
constexpr INT_U16 PTM_FILE_VERSION = 27;

typedef void (*PTM_PROGRESS_HOOK)(void* user);
// Called by show_logo's end once the areas are placed.
typedef void (*PTM_LOGO_CALLBACK)();

class WM_PTM_APP_INFO : public DATA_DEVICE_CLIENT
{
public:
    // A second live record is fatal error 0x6c, "Two page tool managers
    // declared". The new record becomes the singleton and the record consulted
    // by page and object records.
    WM_PTM_APP_INFO();
    // Deletes page_manager, then frees every array.
    ~WM_PTM_APP_INFO() override;
    WM_PTM_APP_INFO(const WM_PTM_APP_INFO&) = delete;
    WM_PTM_APP_INFO& operator=(const WM_PTM_APP_INFO&) = delete;

    // The live record, or null.
    static WM_PTM_APP_INFO* instance();

    // File. load sets loaded to its result and sorts the named arrays whatever
    // the result; *had_image_cache tells whether the file carried the cache.
    // save writes beside the target and renames only a complete file.
    [[nodiscard]] bool load(const FOLDER& folder, const char* file_name, INT_U8* had_image_cache = nullptr);
    [[nodiscard]] bool save(const FOLDER& folder, const char* file_name, INT_U8 with_image_cache);
    // load's steps after the file is open: version, cache, record, sorting.
    [[nodiscard]] bool load_from_device(DATA_DEVICE* device, INT_U8* had_image_cache = nullptr);
    [[nodiscard]] bool save_to_device(DATA_DEVICE* device, INT_U8 with_image_cache);

    bool get_from_data_device(DATA_DEVICE* device) override;
    bool put_to_data_device(DATA_DEVICE* device) override;
    // Frees every array and the name; every field to its default.
    void clear();
    // A copy; the same text leaves it untouched; null frees it.
    void set_name(const char* text);

    // Applying. Each does nothing (none / 0) while loaded is 0.
    // Adopts manager (owned from then on) or creates one with an area per record.
    WM_PAGE_MANAGER* apply(WM_PAGE_MANAGER* manager);
    INT_S32 open_window();
    bool toggle_fullscreen();
    void show_logo(PTM_LOGO_CALLBACK callback);
    // 0xFFFF: the desktop's size. A stored size of 0 leaves the records unscaled.
    void scale_layout(INT_U16 new_width, INT_U16 new_height, INT_U8 scale_records);

    // Lookups. area -1: the page manager's current area.
    const char* get_page_name(INT_U32 page_id, INT_S32 area);
    INT_U32 get_page_app_value(INT_U32 page_id, INT_S32 area);
    WM_PTM_PAGE_INFO* find_page(INT_U32 page_id, INT_S32 area);
    // Binary search of the sorted array; none and *index -1 on a miss.
    WM_STYLE_SET* find_style_set(const char* name, INT_S32* index = nullptr);
    WM_PTM_FONT_INFO* find_font(const char* name, INT_S32* index = nullptr);
    WM_PTM_COLOUR_INFO* find_colour(const char* name, INT_S32* index = nullptr);
    WM_PTM_IMAGE_INFO* find_image(const char* name, INT_S32* index = nullptr);
    WM_PTM_CONSTANT_INFO* find_constant(const char* name, INT_S32* index = nullptr);
    void sort_style_sets();
    void sort_fonts();
    void sort_colours();
    void sort_images();
    void sort_constants();
    // Font-name callbacks of the style-set text reader and writer; context is
    // the WM_PTM_APP_INFO. The writer answers the font record's name, so a
    // rewritten file reads back.
    static INT_S32 font_slot_of_name(const char* name, void* context);
    static const char* font_file_of_slot(INT_S32 slot, void* context);

    // Named arrays: add one default record named by its kind ("Area %d" ...),
    // remove by index (false out of range), replace by n default records, free.
    // Removing, replacing or freeing style sets or images first clears every
    // page and object reference to them.
    bool add_area();
    bool remove_area(INT_S32 index);
    bool set_area_count(INT_S32 n);
    void free_areas();
    bool add_style_set();
    bool remove_style_set(INT_S32 index);
    bool set_style_set_count(INT_S32 n);
    void free_style_sets();
    bool add_font();
    bool remove_font(INT_S32 index);
    bool set_font_count(INT_S32 n);
    void free_fonts();
    bool add_colour();
    bool remove_colour(INT_S32 index);
    bool set_colour_count(INT_S32 n);
    void free_colours();
    bool add_image();
    bool remove_image(INT_S32 index);
    bool set_image_count(INT_S32 n);
    void free_images();
    bool add_constant();
    bool remove_constant(INT_S32 index);
    bool set_constant_count(INT_S32 n);
    void free_constants();
    bool add_dialog();
    bool remove_dialog(INT_S32 index);
    bool set_dialog_count(INT_S32 n);
    void free_dialogs();

    // Folder scans: append to the arrays (the outermost font scan also sorts
    // and loads the fonts). Folders already on the scan path are not entered.
    void scan_fonts(const FOLDER& folder);
    void scan_style_sets(const FOLDER& folder, INT_U8 rewrite);
    void scan_colours(const FOLDER& folder);
    void scan_images(const FOLDER& folder);
    void scan_constants(const FOLDER& folder);

    // Building pages and dialogs from records
    bool build_page(INT_U32 page_id, WM_EVENT_CALLBACK callback, INT_S32 area);
    // The new dialog is owned by the caller; none when no record has the name.
    WM_DIALOG* create_dialog(const char* dialog_name, WM_EVENT_CALLBACK callback, void* user_pointer,
                             PTR_INT_CAST user_value, DIALOG_EFFECTS* effects);
    void create_dialog_objects(WM_SCREEN_OBJECT* parent, WM_EVENT_CALLBACK callback, WM_PTM_OBJECT_INFO* records,
                               INT_S32 count);
    bool capture_page_and_save(FOLDER* folder, const char* file_name, INT_S16 area, INT_U8 with_image_cache);
    void add_object_records(PTRLLIST* widgets, WM_PTM_PAGE_INFO* page, WM_PTM_OBJECT_INFO* object);
    // End of building section

    // Fields, in record order. Colours are the library's colour words.
    char* name;                        // owned (new[]), or null
    INT_S16 width, height;             // 800, 600: the size the layout is made for
    INT_U8 fullscreen;                 // 0
    INT_U8 show_logo_flag;             // 0: the stored show_logo switch
    INT_U8 option_1, option_2;         // 1, 1: stored only
    ARGB_COLOUR background_colour;     // silver
    INT_U16 setting_word;              // 200
    INT_U32 frame_style;               // 6
    ARGB_COLOUR frame_colour_1;        // grey
    ARGB_COLOUR frame_colour_2;        // white
    ARGB_COLOUR frame_colour_3;        // black
    ARGB_COLOUR frame_colour_4;        // yellow
    INT_U8 fade_pages;                 // 0
    INT_U32 transition_time;           // 700 ms
    INT_U32 default_app_value;         // 10
    INT_U32 menu_popup_mode;           // 0
    DIALOG_EFFECTS menu_effects;       // the library's current ones
    DIALOG_EFFECTS list_effects;
    WM_STYLE_SET button_style;
    DIALOG_EFFECTS dialog_effects;
    WM_STYLE_SET dialog_style_1, dialog_style_2, dialog_style_3;
    INT_U8 grey_behind_dialogs;        // 1
    INT_U8 darken_behind_dialogs;      // 0
    INT_U8 live_dialog_drag;           // 1
    INT_U8 dialogs_draggable;          // 1
    WM_PTM_AREA_INFO* areas;           // owned array (new[]), or null
    INT_S32 area_count;
    WM_STYLE_SET** style_sets;         // owned pointers in a malloc'd block
    INT_S32 style_set_count;
    WM_PTM_FONT_INFO** fonts;          // owned pointers in a malloc'd block
    INT_S32 font_count;
    WM_PTM_COLOUR_INFO** colours;
    INT_S32 colour_count;
    WM_PTM_IMAGE_INFO** images;
    INT_S32 image_count;
    WM_PTM_CONSTANT_INFO** constants;
    INT_S32 constant_count;
    WM_PTM_DIALOG_INFO** dialogs;      // stored order
    INT_S32 dialog_count;
    INT_U8 loaded;                     // load's result
    WM_PAGE_MANAGER* page_manager;     // owned once created or adopted by apply

private:
    // Clears every page and object reference to the style set or image.
    void unreference_style_set(const WM_STYLE_SET* style);
    void unreference_image(const WM_PTM_IMAGE_INFO* image);
    bool read_effects(DATA_DEVICE* device, DIALOG_EFFECTS* effects);
};

// Library-wide page tool manager state; main thread only.
extern WM_PTM_APP_INFO* ptm_singleton;     // the live record, or null
extern WM_PTM_APP_INFO* ptm_record_app;    // the record page and object records consult
extern PTM_PROGRESS_HOOK ptm_progress;     // null: no progress calls
extern void* ptm_progress_user;
extern INT_U16 ptm_file_version;           // version of the file being read
extern FOLDER* ptm_scan_folder;            // the folder being listed; null outside a scan
extern INT_U8 ptm_rewrite_style_sets;
// Where apply puts setting_word and menu_popup_mode: the application's words,
// read by nothing in the library.
extern INT_U16 ptm_setting_word;
extern INT_U32 ptm_menu_popup_mode;

// Runs the progress hook when one is set.
void ptm_report_progress();
// Places the area widgets centred in the window and calls the logo callback;
// action code 11.
ACTION_CODE ptm_place_areas();
ACTION_CODE ptm_logo_finished();
